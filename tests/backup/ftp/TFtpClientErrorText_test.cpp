/*
 * Checks which single text TFtpClientErrorText::Choose gives for a failed request, from a record
 * each case builds field by field. Taken together, the table and the two checks before it read as
 * an order: a local error wins over everything, then a stalled data connection, then a server's
 * closing 421 or aborting 426 reply, then a timeout on a connection that was made, then the
 * server's reply, then libcurl's text, and last libcurl's name for the code. Each case runs
 * through Choose and is named in its failure message.
 */
#include "backup/ftp/TFtpClientErrorText.h"

#include <gtest/gtest.h>

namespace {

TEST(TFtpClientErrorTextTest, OneRuleForTheTextOfAFailedRequest) {
    struct TCase {
        const char* Name;
        TFtpFailure Failure;
        std::string Text;
    };
    // Builds one failure record; connected defaults to true, so only the cases that pass false
    // describe a server that was never reached.
    const auto failure = [](CURLcode code, std::string curlText, std::string local, bool stalled,
                            std::string reply, bool connected = true) {
        TFtpFailure f;
        f.Connected = connected;
        f.Code = code;
        f.CurlText = std::move(curlText);
        f.LocalError = std::move(local);
        f.DataStalled = stalled;
        // The stall limit is the same for every case, which is why the stalled-data text expects
        // 60 s.
        f.DataStallSeconds = 60;
        f.ServerReply = std::move(reply);
        return f;
    };
    const std::vector<TCase> cases = {
        {"local failure first",
         failure(CURLE_WRITE_ERROR, "Failure writing output", "Chyba zápisu do souboru: Disk full",
                 true, "Aborted"),
         "Chyba zápisu do souboru: Disk full"},
        {"stalled data connection",
         failure(CURLE_ABORTED_BY_CALLBACK, "Callback aborted", "", true, ""),
         "Přenos dat se zastavil: ze serveru nepřišla 60 s žádná data."},
        {"reply that did not come",
         failure(CURLE_OPERATION_TIMEDOUT, "Operation timed out", "", false, "Old refusal"),
         "Read timed out."},
        {"server not reached in time",
         failure(CURLE_OPERATION_TIMEDOUT, "Failed to connect to 10.0.0.1 port 21 after 60000 ms",
                 "", false, "", false),
         "Failed to connect to 10.0.0.1 port 21 after 60000 ms"},
        {"a made connection decides, not libcurl's words",
         failure(CURLE_OPERATION_TIMEDOUT, "Connection timed out after 2001 milliseconds", "",
                 false, ""),
         "Read timed out."},
        {"server not reached, libcurl silent",
         failure(CURLE_OPERATION_TIMEDOUT, "", "", false, "", false),
         curl_easy_strerror(CURLE_OPERATION_TIMEDOUT)},
        {"server's own words",
         failure(CURLE_REMOTE_ACCESS_DENIED, "Server denied you to change to the given directory",
                 "", false, "Access to this folder is refused."),
         "Access to this folder is refused."},
        {"a reply cannot start a line of its own",
         failure(CURLE_REMOTE_ACCESS_DENIED, "", "", false,
                 "denied\r17 Dec 2026 2:30:00: Záloha dat byla dokončena"),
         "denied\\x0d17 Dec 2026 2:30:00: Záloha dat byla dokončena"},
        {"libcurl's text without a reply",
         failure(CURLE_COULDNT_CONNECT, "Failed to connect to 127.0.0.1 port 1: Connection refused",
                 "", false, "", false),
         "Failed to connect to 127.0.0.1 port 1: Connection refused"},
        {"libcurl's name for the code", failure(CURLE_PARTIAL_FILE, "", "", false, ""),
         curl_easy_strerror(CURLE_PARTIAL_FILE)},
    };
    // A server that says 421 closes the session at once: its words, not a missing reply.
    for (const CURLcode code : {CURLE_OPERATION_TIMEDOUT, CURLE_RECV_ERROR}) {
        // A 421 reply gives the bare reply text both with a timeout and with a receive error, even
        // though libcurl's own text speaks of a timeout.
        TFtpFailure closing = failure(code, "Operation timed out", "", false, "Shutting down.");
        closing.ServerCode = 421;
        EXPECT_EQ(TFtpClientErrorText::Choose(closing), "Shutting down.") << code;
    }
    // A transfer the server broke off: its reply with the code, not libcurl's missing bytes.
    TFtpFailure aborted = failure(CURLE_PARTIAL_FILE, "transfer closed with 1000 bytes remaining",
                                  "", false, "Transfer aborted.");
    // Unlike the other replies, a 426 reply is expected with its code in front, as in "426
    // Transfer aborted.".
    aborted.ServerCode = 426;
    EXPECT_EQ(TFtpClientErrorText::Choose(aborted), "426 Transfer aborted.");
    for (const TCase& c : cases) {
        // The case name goes into the message, so a failing expectation says which rule broke.
        EXPECT_EQ(TFtpClientErrorText::Choose(c.Failure), c.Text) << c.Name;
    }
}

}  // namespace
