/*
 * Calls a monitoring address over HTTP: success sends a GET to the address itself, and failure
 * appends /fail. Errors are sorted into kinds, from the server's status or from an address that
 * cannot be used or reached. A local test server answers with the status named in the path and
 * records every request it gets.
 */
#include "backup/alert/TWebAlert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/EMurnoError.h"
#include "support/THttpTestServer.h"

namespace {

// The request line each call sent, from the recorded heads.
std::vector<std::string> RequestLines(const std::string& heads) {
    std::vector<std::string> lines;
    size_t at = 0;
    // Each found line ends at its own CRLF, and the search resumes from there; with no CRLF left,
    // the substring runs to the end and the next search fails.
    while ((at = heads.find("GET ", at)) != std::string::npos) {
        const size_t end = heads.find("\r\n", at);
        lines.push_back(heads.substr(at, end - at));
        at = end;
    }
    return lines;
}

TEST(TWebAlertTest, SuccessCallsTheAddressAndFailureAppendsFail) {
    THttpTestServer server;
    const std::string address = server.Origin() + "/status/200";
    TWebAlert::Call(address, true);
    TWebAlert::Call(address, false);
    // A trailing slash on the address still gives exactly one slash before fail.
    TWebAlert::Call(address + "/", false);  // no doubled delimiter
    EXPECT_EQ(RequestLines(server.Requests()),
              (std::vector<std::string>{"GET /status/200 HTTP/1.1", "GET /status/200/fail HTTP/1.1",
                                        "GET /status/200/fail HTTP/1.1"}));
}

TEST(TWebAlertTest, ErrorsCarryTheirKind) {
    THttpTestServer server;
    struct TCase {
        std::string Address;
        TErrorKind Kind;
    };
    const std::vector<TCase> cases = {
        {server.Origin() + "/status/500", TErrorKind::ServerRefused},
        {server.Origin() + "/status/404", TErrorKind::NotFound},
        {"ftp://127.0.0.1/ping", TErrorKind::AddressUnusable},
        {server.Origin() + "/a b", TErrorKind::AddressUnusable},
        {"http://127.0.0.1:" + std::to_string(TServerProcess::FreePort()) + "/x",
         TErrorKind::ConnectionRefused},
    };
    for (const TCase& c : cases) {
        try {
            TWebAlert::Call(c.Address, true);
            ADD_FAILURE() << c.Address << " called";
        } catch (const EMurnoError& error) {
            EXPECT_EQ(error.Kind(), c.Kind) << c.Address << ": " << error.what();
        }
    }
    // Only the 500 and 404 calls reach the server; an address with a wrong scheme or a space is
    // rejected before anything is sent.
    EXPECT_EQ(RequestLines(server.Requests()).size(), 2u);  // the unusable ones never left
}

}  // namespace
