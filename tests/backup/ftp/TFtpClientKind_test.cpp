/*
 * Runs a real client against a fresh test server for each case and checks the error kind that the
 * failure carries. Every case gets the same files and private folder on the server, its own
 * switches that make the server misbehave, and its own temporary local folder. The action either
 * connects alone or logs in through the shared lambda first, then makes the one request that
 * fails.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "backup/ftp/TFtpClient.h"
#include "support/ErrorOf.h"
#include "support/TFtpTestServer.h"
#include "support/TTempDir.h"
#include "support/TTmpfsMount.h"

namespace {

// Every failure of a real server or of the local disk leaves the client with the kind of its
// cause, which the retries and hints decide by.
TEST(FtpClientKinds, EachFailureCarriesTheKindOfItsCause) {
    struct TCase {
        const char* Name;
        std::vector<std::string> Switches;
        std::function<void(TFtpClient&, const TFtpTestServer&, const std::string& local)> Act;
        TErrorKind Kind;
    };
    // Short limits keep the stalling cases quick. The second number is the data-stall limit, as
    // the "1 s" in the stalled-data text of the client tests shows.
    const auto login = [](TFtpClient& ftp, const TFtpTestServer& server) {
        ftp.SetTimeouts(5, 1);
        ftp.Connect(server.Address(), TFtpTestServer::User, TFtpTestServer::Password);
        ftp.ChangeDir("/www/");
    };
    const std::vector<TCase> cases = {
        {"wrong password",
         {},
         [](TFtpClient& ftp, const TFtpTestServer& server, const std::string&) {
             ftp.Connect(server.Address(), TFtpTestServer::User, "wrong");
         },
         TErrorKind::LoginRefused},
        {"nothing listens",
         {},
         [](TFtpClient& ftp, const TFtpTestServer&, const std::string&) {
             // No one listens on a port from FreePort, so the connection is refused.
             ftp.Connect("127.0.0.1:" + std::to_string(TServerProcess::FreePort()), "u", "p");
         },
         TErrorKind::ConnectionRefused},
        {"folder refused",
         {"--refuse-cwd", "/www/private"},
         [&](TFtpClient& ftp, const TFtpTestServer& server, const std::string&) {
             login(ftp, server);
             ftp.ChangeDir("/www/private/");
         },
         TErrorKind::ServerRefused},
        {"file missing",
         {},
         [&](TFtpClient& ftp, const TFtpTestServer& server, const std::string& local) {
             login(ftp, server);
             // A RETR of a name the server lacks is a refusal by the server, the same kind as a
             // refused folder.
             ftp.Get("missing.txt", local + "m");
         },
         TErrorKind::ServerRefused},
        {"reply never came",
         {"--stall-reply", "RETR"},
         [&](TFtpClient& ftp, const TFtpTestServer& server, const std::string& local) {
             login(ftp, server);
             ftp.Get("a.txt", local + "a");
         },
         TErrorKind::TimedOut},
        {"data stalled",
         {"--stall-data", "a.txt"},
         [&](TFtpClient& ftp, const TFtpTestServer& server, const std::string& local) {
             login(ftp, server);
             // A stalled data connection counts as transient, unlike a reply that never came,
             // which is TimedOut.
             ftp.Get("a.txt", local + "a");
         },
         TErrorKind::Transient},
        {"server closing with 421",
         {"--reply-421", "RETR"},
         [&](TFtpClient& ftp, const TFtpTestServer& server, const std::string& local) {
             login(ftp, server);
             ftp.Get("a.txt", local + "a");
         },
         TErrorKind::Transient},
        {"transfer cut",
         {"--drop-retr", "big.bin"},
         [&](TFtpClient& ftp, const TFtpTestServer& server, const std::string& local) {
             login(ftp, server);
             // The server cuts the data of big.bin part way through, which counts as a lost
             // connection.
             ftp.Get("big.bin", local + "big");
         },
         TErrorKind::ConnectionLost},
        {"local file exists",
         {},
         [&](TFtpClient& ftp, const TFtpTestServer& server, const std::string& local) {
             login(ftp, server);
             ftp.Get("a.txt", local + "a");
             // The first Get writes the file. The second finds it already there and fails on the
             // local side.
             ftp.Get("a.txt", local + "a");
         },
         TErrorKind::LocalFile},
        {"local disk full",
         {},
         [&](TFtpClient& ftp, const TFtpTestServer& server, const std::string& local) {
             login(ftp, server);
             // A 64 KiB tmpfs cannot hold the 400000-byte file, so the write fails with a full
             // disk. If the mount itself fails, the check reports the mount's own error instead of
             // an unexplained kind.
             const TTmpfsMount full(local + "full", "size=64k");
             EXPECT_TRUE(full.Mounted()) << full.Error();
             ftp.Get("big.bin", local + "full/big");
         },
         TErrorKind::DiskFull},
        {"name with a line break",
         {},
         [&](TFtpClient& ftp, const TFtpTestServer& server, const std::string&) {
             login(ftp, server);
             // The CR LF in the name would start a second command line, so the name is refused as
             // a protocol error.
             ftp.Delete("x\r\nDELE a.txt");
         },
         TErrorKind::Protocol},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new server per case keeps one case's switches and state from reaching the next case.
        TFtpTestServer server;
        server.AddFile("www/a.txt", "abc");
        server.AddFile("www/big.bin", std::string(400000, 'b'));
        server.AddFolder("www/private");
        server.Start(c.Switches);
        const TTempDir local;
        TFtpClient ftp;
        EXPECT_EQ(KindOf([&] { c.Act(ftp, server, local.Path()); }), c.Kind);
    }
}

}  // namespace
