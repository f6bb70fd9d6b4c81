/*
 * Runs TFtpClient against a local test server and checks two things: what the client makes of each
 * reply, and exactly which commands reach the server, read from the server's log filtered by verb.
 * The fixture gives each test a fresh server and a temporary folder; tests that need several
 * servers or switches start their own servers in a loop. Errors are compared as text through
 * ErrorOf. The last tests hook the work and abort callbacks and check that a throw from them ends
 * the request and leaves the session usable for the next one.
 */
#include "backup/ftp/TFtpClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "common/EMurnoError.h"
#include "support/TFtpTestServer.h"
#include "support/TTempDir.h"
#include "support/TestFiles.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Returns the message of a thrown EMurnoError, or the marker "(no error)" when the action
// succeeds. Any other exception passes through to the test.
std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const EMurnoError& e) {
        return e.what();
    }
    return "(no error)";
}

std::vector<std::string> Names(const std::vector<TListingEntry>& entries) {
    std::vector<std::string> names;
    for (const auto& e : entries) {
        names.push_back(e.Name);
    }
    // Sorted so that the checks do not depend on the order of the server's listing.
    std::sort(names.begin(), names.end());
    return names;
}

class FtpClientTest : public ::testing::Test {
  protected:
    void Connect(TFtpClient& ftp) {
        ftp.Connect(Server.Address(), TFtpTestServer::User, TFtpTestServer::Password);
    }

    TFtpTestServer Server;
    TTempDir Local;
};

TEST_F(FtpClientTest, WrongPasswordFailsWithTheServersTextAndNeverShowsThePassword) {
    Server.AddFolder("www");
    Server.Start();
    TFtpClient ftp;
    const std::string wrong = "wrong-Pass-77";
    const std::string error =
        ErrorOf([&] { ftp.Connect(Server.Address(), TFtpTestServer::User, wrong); });
    EXPECT_EQ(error, "Authentication failed.");
    EXPECT_THAT(error, Not(HasSubstr(wrong)));
    EXPECT_FALSE(ftp.Connected());
    // The server logs PASS masked, as the connect test shows, so this checks that no other command
    // carries the password.
    for (const auto& line : Server.Commands()) {
        EXPECT_THAT(line, Not(HasSubstr(wrong)));
    }
}

TEST_F(FtpClientTest, CredentialsWithUrlCharactersLogInUnchanged) {
    const std::string user = "web@host:21";
    // Characters that have a meaning in URLs must reach USER and PASS exactly as typed, not
    // escaped.
    const std::string password = "p:@/%20?#ž ;";
    Server.Start({"--user", user, "--password", password});
    TFtpClient ftp;
    ftp.Connect(Server.Address(), user, password);
    EXPECT_TRUE(ftp.Connected());
    EXPECT_EQ(Server.Commands().at(0), "USER " + user);
}

TEST_F(FtpClientTest, UnreachableServerGivesTheConnectionFailure) {
    const int port = TServerProcess::FreePort();  // nothing listens there
    TFtpClient ftp;
    const std::string error =
        ErrorOf([&] { ftp.Connect("127.0.0.1:" + std::to_string(port), "u", "p"); });
    // The connection failure names the port that was tried; that is all the test relies on.
    EXPECT_THAT(error, HasSubstr(std::to_string(port)));
    EXPECT_FALSE(ftp.Connected());
}

TEST_F(FtpClientTest, ConnectChoosesTheListingCommandFromTheFeatureList) {
    struct TCase {
        std::vector<std::string> switches;
        std::string command;
    };
    for (const TCase& c : {TCase{{}, "MLSD"}, TCase{{"--no-mlsd"}, "LIST -a"}}) {
        TFtpTestServer server;
        server.Start(c.switches);
        TFtpClient ftp;
        ftp.Connect(server.Address(), TFtpTestServer::User, TFtpTestServer::Password);
        EXPECT_TRUE(ftp.Connected());
        EXPECT_EQ(ftp.ListCommand(), c.command);
        // Connect sends only these four commands, and the log shows PASS masked.
        EXPECT_THAT(server.Commands(), ElementsAre("USER webuser", "PASS ******", "PWD", "FEAT"));
    }
}

TEST_F(FtpClientTest, RefusedFolderFailsWithTheServersReplyText) {
    Server.AddFolder("www/private");
    Server.Start({"--refuse-cwd", "/www/private"});
    TFtpClient ftp;
    Connect(ftp);
    ftp.ChangeDir("/www/");
    EXPECT_EQ(ErrorOf([&] { ftp.ChangeDir("/www/private/"); }),
              "Access to this folder is refused.");
    // A refused CWD leaves the remembered folder where it was.
    EXPECT_EQ(ftp.CurrentDir(), "/www/");
    // Only the start of the text is compared, so the rest of the server's wording may vary.
    EXPECT_EQ(ErrorOf([&] { ftp.ChangeDir("/missing/"); }).substr(0, 9), "No such f");
}

TEST_F(FtpClientTest, RefusedListingLeavesNoEntries) {
    for (const std::string code : {"450", "550"}) {
        TFtpTestServer server;
        server.AddFile("www/a.txt", "a");
        server.AddFile("www/img/p.png", "p");
        server.Start({"--list-fail", "/www/img=" + code});
        TFtpClient ftp;
        ftp.Connect(server.Address(), TFtpTestServer::User, TFtpTestServer::Password);
        ftp.ChangeDir("/www/");
        // This first listing fills the entries, so the final check proves that the failed listing
        // cleared them rather than never filling them.
        ftp.List();
        EXPECT_THAT(Names(ftp.Entries()), ElementsAre("a.txt", "img"));
        ftp.ChangeDir("/www/img/");
        try {
            ftp.List();  // 450 is an empty folder; 550 an error the walk swallows
            EXPECT_EQ(code, "450");
        } catch (const EMurnoError& e) {
            EXPECT_EQ(code, "550");
            EXPECT_STREQ(e.what(), "Listing refused for this folder.");
        }
        EXPECT_TRUE(ftp.Entries().empty()) << code;
    }
}

TEST_F(FtpClientTest, ListAsksForHiddenFilesAndFallsBackWhenTheOptionIsRefused) {
    Server.AddFile("www/.htaccess", "deny");
    Server.AddFile("www/index.php", "<?php");
    Server.AddFile("www/sub/x", "x");
    Server.Start({"--no-mlsd", "--list-hides-dotfiles", "--refuse-list-options"});
    TFtpClient ftp;
    Connect(ftp);
    ftp.ChangeDir("/www/");
    // This server refuses "LIST -a", so the client falls back to plain LIST and keeps that command
    // for the rest of the session.
    ftp.List();
    // Plain LIST on this server hides dot files; the client still gets the rest.
    EXPECT_THAT(Names(ftp.Entries()), ElementsAre("index.php", "sub"));
    EXPECT_EQ(ftp.ListCommand(), "LIST");
    ftp.ChangeDir("/www/sub/");
    ftp.List();
    EXPECT_THAT(Names(ftp.Entries()), ElementsAre("x"));
    // The refused option is tried once per session only.
    EXPECT_THAT(Server.Commands({"LIST"}), ElementsAre("LIST -a", "LIST", "LIST"));
}

TEST_F(FtpClientTest, ListWithOptionShowsDotFilesThatPlainListHides) {
    Server.AddFile("www/.htaccess", "deny");
    Server.AddFile("www/index.php", "<?php");
    Server.Start({"--no-mlsd", "--list-hides-dotfiles"});
    TFtpClient ftp;
    Connect(ftp);
    ftp.ChangeDir("/www/");
    ftp.List();
    EXPECT_THAT(Names(ftp.Entries()), ElementsAre(".htaccess", "index.php"));
    // The option is kept when the server accepts it.
    EXPECT_EQ(ftp.ListCommand(), "LIST -a");
}

TEST_F(FtpClientTest, GetCopiesBytesExactlyWithFewCommands) {
    std::string binary;
    for (uint32_t i = 0; i < 300000; ++i) {
        // Because 7919 is odd, i*7919 mod 256 runs through all 256 byte values in every block of
        // 256 bytes, NUL, CR and LF included.
        binary += static_cast<char>((i * 7919) % 256);
    }
    Server.AddFile("www/bin.dat", binary);
    // Mixed CR LF, LF and a trailing CR LF check that the binary type leaves line ends unchanged.
    Server.AddFile("www/crlf.txt", "line1\r\nline2\n\r\n");
    Server.AddFile("www/empty", "");
    Server.Start();
    TFtpClient ftp;
    Connect(ftp);
    ftp.SetBinary();
    // The server receives this as "CWD /www", without the trailing slash.
    ftp.ChangeDir("/www/");
    for (const std::string name : {"bin.dat", "crlf.txt", "empty"}) {
        ftp.Get(name, Local / name);
        EXPECT_EQ(ReadFileBytes(Local / name), ReadFileBytes(Server.Root() + "www/" + name))
            << name;
    }
    // One CWD for the folder, one TYPE for the session, no SIZE.
    EXPECT_THAT(Server.Commands({"CWD", "TYPE", "SIZE", "RETR"}),
                ElementsAre("CWD /www", "TYPE I", "RETR bin.dat", "RETR crlf.txt", "RETR empty"));
}

TEST_F(FtpClientTest, ExistingLocalFileFailsWithoutRetr) {
    Server.AddFile("www/a.txt", "remote");
    Server.Start();
    WriteFileBytes(Local / "a.txt", "local");
    TFtpClient ftp;
    Connect(ftp);
    ftp.ChangeDir("/www/");
    EXPECT_EQ(ErrorOf([&] { ftp.Get("a.txt", Local / "a.txt"); }),
              "Destination file already exists.");
    // The local file keeps its bytes and no RETR is sent, so the existence check runs before any
    // request.
    EXPECT_EQ(ReadFileBytes(Local / "a.txt"), "local");
    EXPECT_TRUE(Server.Commands({"RETR"}).empty());
}

TEST_F(FtpClientTest, RefusedRetrFailsWithTheServersText) {
    Server.AddFolder("www");
    Server.Start();
    TFtpClient ftp;
    Connect(ftp);
    ftp.ChangeDir("/www/");
    EXPECT_THAT(ErrorOf([&] { ftp.Get("missing.txt", Local / "m"); }),
                HasSubstr("No such file or directory"));
}

TEST_F(FtpClientTest, BrokenRetrFailsAndTheNextRequestLogsInAgain) {
    Server.AddFile("www/big.bin", std::string(400000, 'b'));
    Server.AddFile("www/ok.txt", "fine");
    Server.Start({"--drop-retr", "big.bin"});
    TFtpClient ftp;
    Connect(ftp);
    ftp.ChangeDir("/www/");
    const std::string error = ErrorOf([&] { ftp.Get("big.bin", Local / "big.bin"); });
    EXPECT_NE(error, "(no error)");
    EXPECT_FALSE(error.empty());
    // The cut transfer leaves a shorter partial file behind.
    EXPECT_LT(ReadFileBytes(Local / "big.bin").size(), 400000u);

    ftp.Get("ok.txt", Local / "ok.txt");
    EXPECT_EQ(ReadFileBytes(Local / "ok.txt"), "fine");
    // A second PASS shows that the broken session was dropped and that the next Get logged in
    // again.
    EXPECT_EQ(Server.Commands({"PASS"}).size(), 2u);
}

TEST_F(FtpClientTest, SilentServerTimesOut) {
    struct TCase {
        std::string switchName, value, expected;
    };
    for (const TCase& c : {TCase{"--stall-reply", "CWD", "Read timed out."},
                           TCase{"--stall-data", "slow.bin",
                                 "Přenos dat se zastavil: ze serveru nepřišla 1 s žádná data."}}) {
        TFtpTestServer server;
        server.AddFile("www/slow.bin", "data");
        server.Start({c.switchName, c.value});
        TFtpClient ftp;
        ftp.SetTimeouts(2, 1);  // a loaded machine still logs in within 2 s
        ftp.Connect(server.Address(), TFtpTestServer::User, TFtpTestServer::Password);
        // With a stalled reply, the CWD fails and Get never runs. With stalled data, the expected
        // text names the 1 s of the second limit.
        const std::string error = ErrorOf([&] {
            ftp.ChangeDir("/www/");
            ftp.Get("slow.bin", Local / (c.value + ".part"));
        });
        EXPECT_EQ(error, c.expected);
    }
}

TEST_F(FtpClientTest, DeleteRemovesTheFileInTheCurrentFolder) {
    Server.AddFile("db/dump.sql", "dump");
    Server.AddFile("db/keep.sql", "keep");
    Server.Start();
    TFtpClient ftp;
    Connect(ftp);
    ftp.ChangeDir("/db");
    ftp.Delete("dump.sql");
    EXPECT_FALSE(std::filesystem::exists(Server.Root() + "db/dump.sql"));
    EXPECT_TRUE(std::filesystem::exists(Server.Root() + "db/keep.sql"));
    // Deleting the file a second time gives the server's refusal text.
    EXPECT_THAT(ErrorOf([&] { ftp.Delete("dump.sql"); }), HasSubstr("No such file"));
    // A name with CR LF is refused on the client's side. Since keep.sql still exists afterwards,
    // no injected DELE reached the server.
    EXPECT_THAT(ErrorOf([&] { ftp.Delete("x\r\nDELE keep.sql"); }), HasSubstr("řídicí"));
    EXPECT_TRUE(std::filesystem::exists(Server.Root() + "db/keep.sql"));
}

TEST_F(FtpClientTest, DisconnectSendsQuit) {
    Server.Start();
    TFtpClient ftp;
    Connect(ftp);
    EXPECT_TRUE(ftp.Connected());
    ftp.Disconnect();
    EXPECT_FALSE(ftp.Connected());
    EXPECT_EQ(Server.Commands().back(), "QUIT");
    // After Disconnect, a request fails with the client's own not-connected text.
    EXPECT_THAT(ErrorOf([&] { ftp.ChangeDir("/"); }), HasSubstr("není navázáno"));
}

TEST_F(FtpClientTest, ProgressCountsEveryReceivedByteInOneOuterFrame) {
    Server.AddFile("www/a.bin", std::string(100000, 'a'));
    Server.AddFile("www/b.bin", std::string(50000, 'b'));
    Server.Start();
    TFtpClient ftp;
    int begins = 0;
    std::vector<int64_t> counts;
    ftp.SetOnWorkBegin([&](TFtpClient&, TWorkMode mode, int64_t) {
        EXPECT_EQ(mode, TWorkMode::Read);
        ++begins;
    });
    ftp.SetOnWork([&](TFtpClient&, TWorkMode mode, int64_t count) {
        EXPECT_EQ(mode, TWorkMode::Read);
        counts.push_back(count);
    });
    Connect(ftp);
    EXPECT_TRUE(counts.empty());  // no frame open yet
    // The frame opened here takes in the listing and both files, which is why begin is reported
    // only once.
    ftp.BeginReadWork(0);
    ftp.ChangeDir("/www/");
    ftp.List();
    ftp.Get("a.bin", Local / "a.bin");
    ftp.Get("b.bin", Local / "b.bin");
    EXPECT_EQ(begins, 1);
    ASSERT_FALSE(counts.empty());
    // Being sorted with no two equal neighbours means the counts grow strictly: they form a
    // running total.
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    EXPECT_EQ(std::adjacent_find(counts.begin(), counts.end()), counts.end());
    // File contents plus the listing plus reply lines.
    EXPECT_GT(counts.back(), 150000 + 200);
    EXPECT_LT(counts.back(), 150000 + 4000);
}

}  // namespace

namespace {

TEST(FtpClientHandlers, AFailingWorkHandlerStopsTheRequestWithItsOwnError) {
    TFtpTestServer server;
    server.AddFile("www/a.bin", std::string(200000, 'a'));
    server.Start();
    TTempDir local;
    TFtpClient ftp;
    ftp.Connect(server.Address(), TFtpTestServer::User, TFtpTestServer::Password);
    ftp.ChangeDir("/www/");
    ftp.BeginReadWork(0);
    ftp.SetOnWork([](TFtpClient&, TWorkMode, int64_t count) {
        // The throw comes after some data has arrived, part way through the 200000-byte file.
        if (count > 50000) {
            throw EMurnoError(TErrorKind::Cancelled, "handler gave up");
        }
    });
    EXPECT_EQ(ErrorOf([&] { ftp.Get("a.bin", local / "a.bin"); }), "handler gave up");
    // With the handler cleared, the same session fetches the whole file.
    ftp.SetOnWork(nullptr);
    // A new local name is used because the stopped Get may have left a.bin behind, and an existing
    // file is refused.
    ftp.Get("a.bin", local / "again.bin");
    EXPECT_EQ(ReadFileBytes(local / "again.bin").size(), 200000u);
}

}  // namespace

namespace {

// A request with command lists (DELE travels as one) stopped by a throwing handler leaves
// the handle clean: the next requests neither see the old list nor a freed error buffer.
TEST(FtpClientHandlers, AThrowInsideACommandRequestLeavesTheSessionUsable) {
    TFtpTestServer server;
    server.AddFile("db/a.sql", "a");
    server.AddFile("db/b.sql", "b");
    server.Start();
    TFtpClient ftp;
    ftp.Connect(server.Address(), TFtpTestServer::User, TFtpTestServer::Password);
    ftp.ChangeDir("/db/");
    ftp.BeginReadWork(0);
    ftp.SetOnWork(
        [](TFtpClient&, TWorkMode, int64_t) { throw EMurnoError(TErrorKind::Cancelled, "stop"); });
    // The handler throws on the first work event, so the Delete ends with the handler's message.
    EXPECT_EQ(ErrorOf([&] { ftp.Delete("a.sql"); }), "stop");
    ftp.SetOnWork(nullptr);
    ftp.Delete("b.sql");
    ftp.ChangeDir("/");
    // A new failing CWD must give the server's current text.
    EXPECT_EQ(ErrorOf([&] { ftp.ChangeDir("/missing/"); }).substr(0, 9), "No such f");
    EXPECT_FALSE(std::filesystem::exists(server.Root() + "db/b.sql"));
    // The last DELE logged is the one for b.sql.
    EXPECT_EQ(server.Commands({"DELE"}).back(), "DELE b.sql");
}

// A server that closes the session with 421 is quoted, not reported as a missing reply.
TEST_F(FtpClientTest, ClosingReplyToRetrOrCwdGivesTheServersText) {
    for (const std::string command : {"RETR", "CWD"}) {
        SCOPED_TRACE(command);
        TFtpTestServer server;
        server.AddFile("www/a.txt", "abc");
        server.Start({"--reply-421", command});
        TFtpClient ftp;
        ftp.SetTimeouts(5, 5);
        ftp.Connect(server.Address(), TFtpTestServer::User, TFtpTestServer::Password);
        const std::string error = ErrorOf([&] {
            // With the 421 on CWD, the folder change fails and Get is never reached. With it on
            // RETR, the Get is what fails.
            ftp.ChangeDir("/www/");
            ftp.Get("a.txt", Local.Path() + command + ".txt");
        });
        EXPECT_EQ(error, "Server is going down for maintenance.");
    }
}

// What the abort check throws ends a request that waits on a silent server, within the
// client's 100 ms slices.
TEST_F(FtpClientTest, AbortCheckEndsAWaitOnASilentServer) {
    Server.AddFile("www/a.txt", "abc");
    Server.Start({"--stall-reply", "RETR"});
    TFtpClient ftp;
    Connect(ftp);
    ftp.ChangeDir("/www/");
    const auto started = std::chrono::steady_clock::now();
    // The check runs while the client waits, and it throws once 500 ms have passed since the
    // start.
    ftp.SetAbortCheck([started] {
        if (std::chrono::steady_clock::now() - started > std::chrono::milliseconds(500)) {
            throw EMurnoError(TErrorKind::Cancelled, "stopped");
        }
    });
    EXPECT_EQ(ErrorOf([&] { ftp.Get("a.txt", Local.Path() + "a.txt"); }), "stopped");
    // The request ends in under 2 s from the start, although the server never answers the RETR.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

}  // namespace
