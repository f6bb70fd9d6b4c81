/*
 * Drives THttpClient end to end against a local test server. It covers the exact HTTP/1.0 request
 * bytes it writes, how replies are framed and bounded, how failures become EHttpTransportError
 * numbers and kinds, cancelling from another thread, and TLS certificate and name checks. Fetch
 * folds either a reply or a transport exception into one TOutcome, so table-driven cases compare
 * both the same way. The server's recorded requests build up across cases, so each case compares
 * only what was added after it began.
 */
#include "backup/http/THttpClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "backup/base/ECancelled.h"
#include "backup/http/EHttpTransportError.h"
#include "support/THttpTestServer.h"
#include "support/TServerProcess.h"
#include "support/TTestCertificates.h"

namespace {

using testing::HasSubstr;
using testing::Not;

// MURNO_VERSION is a build macro, so the expected request follows whatever version is being built.
const std::string cUserAgentLine = std::string("User-Agent: Murno/") + MURNO_VERSION + "\r\n";

// Builds the exact request head the client must send: the keep-alive headers in this fixed order
// and the blank line that ends the head. Any authorization text must already end in CRLF. The
// comparison is byte for byte, so any reordering of headers fails.
std::string Head(const std::string& target, const std::string& host,
                 const std::string& authorization = "") {
    return "GET " + target + " HTTP/1.0\r\nHost: " + host + "\r\n" + authorization +
           "Keep-Alive: 300\r\nConnection: keep-alive\r\n" + cUserAgentLine + "\r\n";
}

// One GET seen as a whole: whether the exchange completed, the body, and the transport
// error's number and description (0 and empty after a completed exchange).
struct TOutcome {
    bool Completed = false;
    std::string Body;
    int Error = 0;
    std::string ErrorDesc;
    std::optional<TErrorKind> Kind;  // nothing after a completed exchange
};

// Only EHttpTransportError is caught; any other exception leaves Fetch and reaches the test.
TOutcome Fetch(THttpClient& client, const std::string& url) {
    try {
        // A completed exchange has no error number, an empty description and no kind.
        return {true, client.Get(url).Body, 0, "", std::nullopt};
    } catch (const EHttpTransportError& error) {
        return {false, "", error.Number(), error.what(), error.Kind()};
    }
}

// For the cases that wait out a silent server.
THttpOptions ShortWaits(const std::string& connectTo = "") {
    THttpOptions options;
    // A one-second receive limit keeps the silent-server cases short. When ConnectTo is set, the
    // connection goes to that host:port while the URL's host still fills the Host header.
    options.ReceiveTimeoutMs = 1000;
    options.ConnectTo = connectTo;
    return options;
}

// For a server that answers: a TLS handshake with a Python server on a busy machine under a
// sanitizer can take longer than a second.
THttpOptions PatientWaits(const std::string& connectTo = "") {
    THttpOptions options = ShortWaits(connectTo);
    options.ReceiveTimeoutMs = 30000;
    return options;
}

// ---- the request bytes ------------------------------------------------------------------

struct TRequestCase {
    const char* Name;
    std::string Url;  // "{o}" stands for 127.0.0.1:<port>
    bool ThroughConnectTo;
    std::string ExpectedTarget;
    std::string ExpectedHost;  // "{o}" as above
    std::string ExpectedAuthorization;
};

std::string Fill(std::string text, const std::string& origin) {
    for (size_t at = text.find("{o}"); at != std::string::npos; at = text.find("{o}")) {
        text.replace(at, 3, origin);
    }
    return text;
}

TEST(THttpClientTest, SendsTheRequestBytesTheAddressAsksFor) {
    // Cases marked ThroughConnectTo use names that need not resolve; ConnectTo sends them to the
    // test server, so Host shows how the URL's host and port are written. The "kept byte for byte"
    // case shows that dot segments, percent escapes, a second "?" and even the "#" fragment reach
    // the server unchanged.
    const std::vector<TRequestCase> cases = {
        {"plain", "http://{o}/body/41?zal=", false, "/body/41?zal=", "{o}", ""},
        {"no scheme is plain http", "{o}/body/41?zal=x", false, "/body/41?zal=x", "{o}", ""},
        {"unknown scheme is plain http", "ftp://{o}/body/41", false, "/body/41", "{o}", ""},
        {"scheme in capitals", "HTTP://{o}/body/41", false, "/body/41", "{o}", ""},
        {"target kept byte for byte", "http://{o}/x/../body/41?a=%41%2f&b=c?zal=#f", false,
         "/x/../body/41?a=%41%2f&b=c?zal=#f", "{o}", ""},
        {"user information", "http://us%65r:p%40ss@{o}/body/41?zal=1", false, "/body/41?zal=1",
         "{o}", "Authorization: Basic dXNlcjpwQHNz\r\n"},
        {"user without password", "http://user@{o}/body/41", false, "/body/41", "{o}",
         "Authorization: Basic dXNlcjo=\r\n"},
        {"default port left out of Host", "http://murno.test/body/41", true, "/body/41",
         "murno.test", ""},
        {"explicit default port left out", "http://murno.test:80/body/41", true, "/body/41",
         "murno.test", ""},
        {"other port in Host", "http://murno.test:8080/body/41", true, "/body/41",
         "murno.test:8080", ""},
        {"no scheme means port 80", "murno.test/body/41", true, "/body/41", "murno.test", ""},
        {"https port on plain http", "http://murno.test:443/body/41", true, "/body/41",
         "murno.test:443", ""},
        {"no path", "http://murno.test", true, "/", "murno.test", ""},
        {"query right after the host", "http://murno.test?zal=a", true, "/?zal=a", "murno.test",
         ""},
        {"empty host is localhost", "http:///body/41", true, "/body/41", "localhost", ""},
    };
    // One server serves every case, and its port is only known once it is listening.
    THttpTestServer server;
    const std::string origin = "127.0.0.1:" + std::to_string(server.Port());
    for (const TRequestCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Requests() holds everything received so far, so the text after this length is this
        // case's request alone.
        const size_t before = server.Requests().size();
        THttpClient client(ShortWaits(c.ThroughConnectTo ? origin : ""));
        const TOutcome outcome = Fetch(client, Fill(c.Url, origin));
        // ASSERT_TRUE leaves the whole test on the first case that fails, since comparing a
        // request that was never completed tells nothing.
        ASSERT_TRUE(outcome.Completed) << outcome.ErrorDesc;
        EXPECT_EQ(server.Requests().substr(before),
                  Head(c.ExpectedTarget, Fill(c.ExpectedHost, origin), c.ExpectedAuthorization));
    }
}

// ---- reading the reply ------------------------------------------------------------------

struct TReplyCase {
    const char* Name;
    std::string Path;
    bool Completed;
    std::string Body;
    int Error;
    std::string ErrorDesc;
};

TEST(THttpClientTest, ReadsRepliesByHttpFramingRules) {
    // Thirteen bytes that include a NUL, a CRLF and non-ASCII bytes. The length argument is needed
    // because of the NUL, and a client that treated the body as text would not get these bytes
    // back.
    const std::string bytes("dump\0\r\n\xC5\xBD.sql", 13);
    // The path carries the wanted body hex-encoded, and the server sends those bytes back.
    const std::string hex = THttpTestServer::Hex(bytes);
    const std::string page = "<html>\r\n<body>Not Found</body>\r\n</html>\r\n";
    // The rows fix the framing rules. A body ends by Content-Length, by chunking or by the server
    // closing. A 100 interim reply is skipped, a 404 is a completed exchange with its page as the
    // body, and a redirect is returned rather than followed. A close before the declared length,
    // or inside the head, is a reset rather than a short body.
    const std::vector<TReplyCase> cases = {
        {"Content-Length", "/body/" + hex, true, bytes, 0, ""},
        {"head lines ending in LF", "/lfhead/" + hex, true, bytes, 0, ""},
        {"ended by close", "/close/" + hex, true, bytes, 0, ""},
        {"chunked", "/chunked/" + hex, true, bytes, 0, ""},
        {"interim 100 skipped", "/continue/" + hex, true, bytes, 0, ""},
        {"pauses shorter than the limit", "/trickle/" + THttpTestServer::Hex("abcde"), true,
         "abcde", 0, ""},
        {"204 has no body", "/status/204", true, "", 0, ""},
        {"404 is a completed exchange", "/status/404", true, page, 0, ""},
        {"redirect not followed", "/redirect/" + hex, true, "", 0, ""},
        {"shorter than declared", "/short", false, "", 10054, "Connection reset by peer"},
        {"closed inside the head", "/headless", false, "", 10054, "Connection reset by peer"},
        {"closed inside the head after 100", "/headless/after100", false, "", 10054,
         "Connection reset by peer"},
        {"silent server", "/silent", false, "", 10060, "Connection timed out"},
    };
    THttpTestServer server;
    for (const TReplyCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh client per case keeps a failed case from affecting the next one.
        THttpClient client(ShortWaits());
        const TOutcome outcome = Fetch(client, server.Origin() + c.Path + "?zal=x");
        EXPECT_EQ(outcome.Completed, c.Completed);
        EXPECT_EQ(outcome.Body, c.Body);
        EXPECT_EQ(outcome.Error, c.Error);
        EXPECT_EQ(outcome.ErrorDesc, c.ErrorDesc);
    }
}

// The final reply's status line is kept beside the body; an error page past the body's cap
// is kept up to the cap, so that it can be summarised.
TEST(THttpClientTest, StatusLineIsKept) {
    // An error page past the cap is kept at exactly 8192 bytes with Truncated set. A 200 body over
    // the same cap is a failure instead, as RepliesWithoutAnEndAreBounded shows.
    const struct {
        const char* Name;
        std::string Path;
        long Status;
        std::string Reason;
        size_t BodySize;
        bool Truncated;
    } cases[] = {
        {"plain reply", "/body/" + THttpTestServer::Hex("db.sql"), 200, "OK", 6, false},
        {"after an interim reply", "/continue/" + THttpTestServer::Hex("db.sql"), 200, "OK", 6,
         false},
        {"refusal without a body", "/status/403", 403, "Forbidden", 0, false},
        {"error page", "/page/500", 500, "Internal Server Error", 132, false},
        {"error page past the cap", "/hugepage/20000", 404, "Not Found", 8192, true},
    };
    THttpTestServer server;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        THttpClient client(PatientWaits());
        const THttpReply reply = client.Get(server.Origin() + c.Path + "?zal=x");
        EXPECT_EQ(reply.Status, c.Status);
        EXPECT_EQ(reply.Reason, c.Reason);
        EXPECT_EQ(reply.Body.size(), c.BodySize);
        EXPECT_EQ(reply.Truncated, c.Truncated);
        // IsError holds exactly for a status of 400 or more.
        EXPECT_EQ(reply.IsError(), c.Status >= 400);
    }
}

// Peers that never stop sending: the reply is capped and the exchange has an overall limit,
// so neither memory nor time grows without end.
TEST(THttpClientTest, RepliesWithoutAnEndAreBounded) {
    struct TCase {
        const char* Name;
        std::string Path;
        bool Completed;
        size_t BodySize;
        int Error;
        std::string ErrorDesc;
    };
    // The cap is inclusive: 8192 bytes completes and 8193 fails with 10040. A body with no end is
    // refused by the same rule, so it is never held in full.
    const std::vector<TCase> cases = {
        {"body at the cap", "/huge/8192", true, 8192, 0, ""},
        {"body one byte over the cap", "/huge/8193", false, 0, 10040, "Message too long"},
        {"huge one-line body", "/huge/30000000", false, 0, 10040, "Message too long"},
        {"endless body", "/endless", false, 0, 10040, "Message too long"},
        {"slow drip past the overall limit", "/drip", false, 0, 10060, "Connection timed out"},
    };
    THttpTestServer server;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        THttpOptions options = ShortWaits();
        // The 1500 ms overall limit ends the drip, whose pauses each stay under the one-second
        // receive limit. The 4 s check then bounds every case, including the 30000000-byte and
        // endless bodies.
        options.TotalTimeoutMs = 1500;
        THttpClient client(options);
        const auto started = std::chrono::steady_clock::now();
        const TOutcome outcome = Fetch(client, server.Origin() + c.Path + "?zal=x");
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
        EXPECT_EQ(outcome.Completed, c.Completed);
        EXPECT_EQ(outcome.Body.size(), c.BodySize);
        EXPECT_EQ(outcome.Error, c.Error);
        EXPECT_EQ(outcome.ErrorDesc, c.ErrorDesc);
    }
}

TEST(THttpClientTest, CancelFromAnotherThreadEndsTheWaitWithinTwoSeconds) {
    THttpTestServer server;
    THttpOptions options;  // the real limits: only the cancel can end this wait soon
    const auto cancel = std::make_shared<TCancel>();
    THttpClient client(options, cancel);
    // The cancel comes 300 ms in, so the 2300 ms bound leaves two seconds for the client to notice
    // it.
    std::thread asker([cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancel->Request();
    });
    const auto started = std::chrono::steady_clock::now();
    // Get is called directly so that EXPECT_THROW sees ECancelled itself.
    EXPECT_THROW(client.Get(server.Origin() + "/silent?zal=x"), ECancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2300));
    // A std::thread must be joined before it is destroyed, or std::terminate is called.
    asker.join();
}

TEST(THttpClientTest, MakesOneRequestAndFollowsNoRedirect) {
    THttpTestServer server;
    THttpClient client(PatientWaits());
    ASSERT_TRUE(Fetch(client, server.Origin() + "/redirect/41").Completed);
    // A single recorded request head proves that no redirect was followed.
    EXPECT_EQ(server.Requests(),
              Head("/redirect/41", "127.0.0.1:" + std::to_string(server.Port())));
}

TEST(THttpClientTest, NextCallStartsAfresh) {
    THttpTestServer server;
    THttpClient client(PatientWaits());
    ASSERT_TRUE(Fetch(client, server.Origin() + "/body/41").Completed);
    // A short reply fails after a completed call; the next call must then get only its own body.
    // /body/42 is the hex of "B".
    const TOutcome failed = Fetch(client, server.Origin() + "/short");
    EXPECT_FALSE(failed.Completed);
    EXPECT_EQ(failed.Body, "");
    const TOutcome next = Fetch(client, server.Origin() + "/body/42");
    ASSERT_TRUE(next.Completed);
    EXPECT_EQ(next.Body, "B");
    EXPECT_EQ(next.Error, 0);
    EXPECT_EQ(next.ErrorDesc, "");
}

// ---- transport failures -----------------------------------------------------------------

TEST(THttpClientTest, ReportsTransportFailuresAsSocketErrors) {
    struct TCase {
        const char* Name;
        std::string Url;
        int Error;
        std::string ErrorDesc;
        TErrorKind Kind;
    };
    // FreePort is expected to give a port with no listener, so connecting to it is refused.
    const std::string closedPort = std::to_string(TServerProcess::FreePort());
    constexpr TErrorKind cBadAddress = TErrorKind::AddressUnusable;
    // Every malformed address gives the same 10022 "Invalid argument" and AddressUnusable,
    // whichever part of it is wrong. The second-"@" and "#" cases point at the closed port, so a
    // refusal there would show that the address had been used instead of rejected.
    const std::vector<TCase> cases = {
        {"unknown host", "http://murno-backup.invalid/d.php?zal=secret", 11001, "Host not found",
         TErrorKind::HostNotFound},
        {"closed port", "http://127.0.0.1:" + closedPort + "/d.php?zal=secret", 10061,
         "Connection refused", TErrorKind::ConnectionRefused},
        {"port out of range", "http://127.0.0.1:99999/d.php?zal=secret", 10022, "Invalid argument",
         cBadAddress},
        {"port not a number", "http://127.0.0.1:8o/d.php?zal=secret", 10022, "Invalid argument",
         cBadAddress},
        {"unclosed IPv6 bracket", "http://[::1/d.php?zal=secret", 10022, "Invalid argument",
         cBadAddress},
        {"second @", "http://a:b@c@127.0.0.1:" + closedPort + "/d.php", 10022, "Invalid argument",
         cBadAddress},
        {"# in the host", "http://127.0.0.1#:" + closedPort + "/d.php", 10022, "Invalid argument",
         cBadAddress},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        THttpClient client(ShortWaits());
        const TOutcome outcome = Fetch(client, c.Url);
        EXPECT_FALSE(outcome.Completed);
        EXPECT_EQ(outcome.Error, c.Error);
        EXPECT_EQ(outcome.ErrorDesc, c.ErrorDesc);
        EXPECT_EQ(outcome.Kind, c.Kind);
        EXPECT_EQ(outcome.Body, "");
    }
}

// A peer whose connection stands (the kernel completes it) but which never reads or answers.
class TMuteListener {
  public:
    // Binding to loopback port 0 lets the kernel choose a free port, which getsockname then reads
    // back. The listen backlog lets the kernel complete connects that are never accepted, and that
    // is what makes the peer mute.
    TMuteListener() : FSocket(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (bind(FSocket, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            listen(FSocket, 4) != 0 ||
            getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            // Any failure to bind, listen or read back the address stops the test that builds the
            // listener.
            throw std::runtime_error("cannot listen on 127.0.0.1");
        }
        FPort = ntohs(address.sin_port);
    }
    // The listening socket is closed with the object, so pending connections end with the test.
    ~TMuteListener() { close(FSocket); }
    int Port() const { return FPort; }
    int Socket() const { return FSocket; }

  private:
    int FSocket;
    int FPort = 0;
};

// Over https the silence falls in the TLS handshake. Both schemes must end with 10060 and
// TimedOut, so the receive limit covers the handshake as well as the reply.
TEST(THttpClientTest, SilenceAfterConnectingTimesOutDuringTheHandshakeToo) {
    const TMuteListener mute;
    for (const std::string scheme : {"http", "https"}) {
        SCOPED_TRACE(scheme);
        THttpClient client(ShortWaits());
        const TOutcome outcome =
            Fetch(client, scheme + "://127.0.0.1:" + std::to_string(mute.Port()) + "/d.php?zal=x");
        EXPECT_FALSE(outcome.Completed);
        EXPECT_EQ(outcome.Error, 10060);
        EXPECT_EQ(outcome.ErrorDesc, "Connection timed out");
        EXPECT_EQ(outcome.Kind, TErrorKind::TimedOut);
    }
}

// ---- TLS --------------------------------------------------------------------------------

TEST(THttpClientTest, VerifiesTheServerCertificateAndName) {
    // ServerName is the SNI the server recorded, and "-" means none came. A bare IP address
    // carries no SNI, so only the name case records "localhost".
    const TTestCertificates certificates;
    struct TCase {
        const char* Name;
        TTestCertificates::TServerCert Cert;
        std::string Host;
        bool TrustTestCa;
        bool Completed;
        std::string ErrorDesc;  // empty on success
        std::string ServerName;
    };
    const std::vector<TCase> cases = {
        {"trusted, by address", certificates.Trusted(), "127.0.0.1", true, true, "", "-\n"},
        {"trusted, by name", certificates.Trusted(), "localhost", true, true, "", "localhost\n"},
        {"authority not trusted", certificates.Trusted(), "127.0.0.1", false, false,
         X509_verify_cert_error_string(X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY), ""},
        {"unknown authority", certificates.Stranger(), "localhost", true, false,
         X509_verify_cert_error_string(X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY), ""},
        {"wrong name", certificates.WrongName(), "localhost", true, false,
         X509_verify_cert_error_string(X509_V_ERR_HOSTNAME_MISMATCH), ""},
        {"wrong address", certificates.WrongName(), "127.0.0.1", true, false,
         X509_verify_cert_error_string(X509_V_ERR_IP_ADDRESS_MISMATCH), ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        THttpTestServer server(c.Cert.CertFile, c.Cert.KeyFile);
        THttpOptions options = PatientWaits();
        if (c.TrustTestCa) {
            // Without the test CA even the trusted certificate's issuer is unknown, which gives
            // the same verification text as a stranger's certificate.
            options.ExtraCaFile = certificates.CaFile();
        }
        THttpClient client(options);
        const std::string url = "https://" + c.Host + ":" + std::to_string(server.Port()) +
                                "/body/" + THttpTestServer::Hex("dump.sql") + "?zal=secret";
        const TOutcome outcome = Fetch(client, url);
        EXPECT_EQ(outcome.Completed, c.Completed);
        // Every verification failure becomes 10091, with OpenSSL's verification text as the whole
        // description.
        EXPECT_EQ(outcome.Error, c.Completed ? 0 : 10091);
        EXPECT_EQ(outcome.ErrorDesc, c.ErrorDesc);
        EXPECT_EQ(outcome.Body, c.Completed ? "dump.sql" : "");
        // The URL's query, with "secret" in it, must never appear in error text.
        EXPECT_THAT(outcome.ErrorDesc, Not(HasSubstr("secret")));
        EXPECT_EQ(server.ServerNames(), c.ServerName);
        // The server sees a request only when verification passed, so nothing is sent to an
        // unverified peer.
        EXPECT_EQ(server.Requests().empty(), !c.Completed);
    }
}

TEST(THttpClientTest, HttpsOnItsDefaultPortLeavesThePortOutOfHost) {
    const TTestCertificates certificates;
    THttpTestServer server(certificates.Trusted().CertFile, certificates.Trusted().KeyFile);
    // ConnectTo lets the URL say localhost on the default port 443, matching the certificate's
    // name, while the connection goes to the test server's real port.
    THttpOptions options = PatientWaits("127.0.0.1:" + std::to_string(server.Port()));
    options.ExtraCaFile = certificates.CaFile();
    THttpClient client(options);
    const TOutcome outcome = Fetch(client, "https://localhost/body/41?zal=");
    ASSERT_TRUE(outcome.Completed) << outcome.ErrorDesc;
    // The implied port 443 is left out of Host, just as 80 is for plain http.
    EXPECT_EQ(server.Requests(), Head("/body/41?zal=", "localhost"));
    EXPECT_EQ(outcome.Body, "A");
}

TEST(THttpClientTest, TlsFailureOnAPlainServerNamesTheTlsProblemOnly) {
    THttpTestServer server;
    THttpClient client(PatientWaits());
    const std::string url = "https://127.0.0.1:" + std::to_string(server.Port()) + "/body/41";
    const TOutcome outcome = Fetch(client, url + "?zal=secret");
    EXPECT_FALSE(outcome.Completed);
    EXPECT_EQ(outcome.Error, 10091);
    // The plain server answers the client hello with bytes that are not TLS. The description must
    // end in OpenSSL's reason text for that, start with "error:", and name neither the host nor
    // the query.
    EXPECT_THAT(outcome.ErrorDesc, testing::EndsWith(ERR_reason_error_string(
                                       ERR_PACK(ERR_LIB_SSL, 0, SSL_R_WRONG_VERSION_NUMBER))));
    EXPECT_THAT(outcome.ErrorDesc, testing::StartsWith("error:"));
    EXPECT_THAT(outcome.ErrorDesc, Not(HasSubstr("127.0.0.1")));
    EXPECT_THAT(outcome.ErrorDesc, Not(HasSubstr("secret")));
}

// A server that takes the client's hello and resets the connection instead of answering it,
// as a hosting's overloaded front end does: a lost connection (tried again), not a TLS fault.
TEST(THttpClientTest, HandshakeResetByTheServerIsALostConnection) {
    TMuteListener listener;
    std::thread resetter([&listener] {
        // If accept fails, the thread just ends and leaves the client to its own limits.
        const int peer = accept(listener.Socket(), nullptr, nullptr);
        if (peer < 0) {
            return;
        }
        char hello[512];
        (void)read(peer, hello, sizeof(hello));
        // SO_LINGER with a zero timeout makes close send a reset instead of an orderly end.
        const linger reset{1, 0};
        setsockopt(peer, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
        close(peer);
    });
    THttpClient client(PatientWaits());
    const TOutcome outcome =
        Fetch(client, "https://127.0.0.1:" + std::to_string(listener.Port()) + "/d.php");
    // The thread is joined before the checks so that the reset has surely been sent.
    resetter.join();
    EXPECT_FALSE(outcome.Completed);
    EXPECT_EQ(outcome.Error, 10054);
    EXPECT_EQ(outcome.ErrorDesc, "Connection reset by peer");
    // A reset during the handshake must be ConnectionLost, so it is tried again, and 10054 rather
    // than the TLS number 10091.
    EXPECT_EQ(outcome.Kind, TErrorKind::ConnectionLost);
}

}  // namespace
