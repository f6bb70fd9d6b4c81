/*
 * Tests TFtpDownload against TFtpTestServer, whose start switches shape its listings, failures and
 * refusals. A run walks a remote folder, posts a line for each folder and file, downloads into a
 * temporary folder and appends each saved path to LFile. The tests check those lines, LFile, the
 * local tree and the server's command log. The fixture's RunDownload turns a failed run into its
 * error text and shares one session, reporter and folder. TFreshDownload gives each server its
 * own, for tests that run one server after another. The last two tests call the static name
 * helpers directly.
 */
#include "backup/TFtpDownload.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "common/EMurnoError.h"
#include "support/TFtpTestServer.h"
#include "support/TRecordingReporter.h"
#include "support/TTempDir.h"
#include "support/TestFiles.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

// The FTP part of a run's settings for the test server's user.
TRunSettings Account(const std::string& address, const std::string& password,
                     const std::string& ftpDir) {
    TRunSettings settings;
    settings.FtpAddress = address;
    settings.FtpUserName = TFtpTestServer::User;
    settings.FtpPassword = password;
    settings.FtpDir = ftpDir;
    return settings;
}

namespace fs = std::filesystem;

// Lines after the connection line, which carries the server's changing port.
std::vector<std::string> WalkLines(const TRecordingReporter& reporter) {
    // The first line is dropped only when it is the connection line; after a failed login there
    // are no lines, and nothing is removed.
    auto lines = reporter.Lines();
    if (!lines.empty() && lines.front().rfind("Připojeno k ", 0) == 0) {
        lines.erase(lines.begin());
    }
    return lines;
}

// Every regular file below a folder, relative path -> contents.
std::map<std::string, std::string> LocalTree(const std::string& root) {
    // Folders are not listed, so an empty downloaded folder leaves no trace in the map.
    std::map<std::string, std::string> tree;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        if (item.is_regular_file()) {
            tree[fs::relative(item.path(), root).string()] = ReadFileBytes(item.path().string());
        }
    }
    return tree;
}

// One whole download of "/www/" with a session, records and folder of its own: for tests
// that run against several servers in turn.
struct TFreshDownload {
    // Nothing is caught here: a failed run throws out of the constructor and fails the test that
    // builds it.
    TFreshDownload(const std::string& address, const TRegionalSettings& regional) {
        TFtpDownload(Ftp, Reporter, regional, LFile)
            .Run(Account(address, TFtpTestServer::Password, "/www/"), Tmp.Path());
    }

    TFtpClient Ftp;
    TRecordingReporter Reporter;
    std::vector<std::string> LFile;
    TTempDir Tmp;
};

class FtpDownloadTest : public ::testing::Test {
  protected:
    // Runs the whole FTP stage; returns the error text or "" on success.
    std::string RunDownload(TFtpTestServer& server, const std::string& ftpDir,
                            const std::string& password = TFtpTestServer::Password) {
        // Regional keeps its default values unless a test sets them before this call.
        TFtpDownload download(Ftp, Reporter, Regional, LFile);
        try {
            download.Run(Account(server.Address(), password, ftpDir), Tmp.Path());
        } catch (const EMurnoError& e) {
            return e.what();
        }
        return "";
    }

    TFtpClient Ftp;
    TRecordingReporter Reporter;
    TRegionalSettings Regional;
    std::vector<std::string> LFile;
    TTempDir Tmp;
};

TEST_F(FtpDownloadTest, WalksFolderThenFilesThenSubfoldersInListingOrder) {
    TFtpTestServer server;
    server.AddFile("www/a.txt", "A");
    server.AddFile("www/b?.txt", "B");
    server.AddFile("www/c.txt", "C");
    server.AddFile("www/img/p.png", "PNG");
    server.AddFile("www/img/deep/d.txt", "D");
    server.AddFile("www/zz/z.txt", "Z");
    // The server lists entries in reverse, so the expected order shows the walk: each folder's
    // line, then its files in listing order, then its subfolders depth first in listing order.
    server.Start({"--reverse-listing"});
    const std::string T = Tmp.Path();

    // Given without a trailing slash, the folder is still reported and walked as "/www/".
    ASSERT_EQ(RunDownload(server, "/www"), "");

    EXPECT_EQ(Reporter.Lines().front(), "Připojeno k " + server.Address());
    EXPECT_THAT(WalkLines(Reporter),
                ElementsAre("Adresář /www/", "Stahuji /www/c.txt", "Stahuji /www/b?.txt",
                            "Stahuji /www/a.txt", "Adresář /www/zz/", "Stahuji /www/zz/z.txt",
                            "Adresář /www/img/", "Stahuji /www/img/p.png", "Adresář /www/img/deep/",
                            "Stahuji /www/img/deep/d.txt"));
    EXPECT_THAT(LFile, ElementsAre(T + "c.txt", T + "a.txt", T + "zz/z.txt", T + "img/p.png",
                                   T + "img/deep/d.txt"));
    EXPECT_EQ(ReadFileBytes(T + "img/deep/d.txt"), "D");
    // b?.txt gets its report line, but it is neither saved nor added to LFile, since its name is
    // not downloadable.
    EXPECT_FALSE(fs::exists(T + "b?.txt"));
    // The session stays in the last folder entered.
    EXPECT_EQ(Ftp.CurrentDir(), "/www/img/deep/");
    EXPECT_EQ(server.Commands({"CWD"}).back(), "CWD /www/img/deep");
}

TEST_F(FtpDownloadTest, SessionOutlivesTheWalkForTheDumpRemoval) {
    TFtpTestServer server;
    server.AddFile("www/a.txt", "A");
    server.AddFile("db/dump.sql", "D");
    server.Start();
    {
        // The download object is destroyed here, while the session in Ftp stays connected for the
        // commands below.
        TFtpDownload download(Ftp, Reporter, Regional, LFile);
        download.Run(Account(server.Address(), TFtpTestServer::Password, "/www/"), Tmp.Path());
    }
    const size_t speeds = Reporter.Speeds().size();
    // The client's read frame is still open; replies now reach no handler.
    Ftp.ChangeDir("/db/");
    Ftp.Delete("dump.sql");
    Ftp.Disconnect();
    EXPECT_FALSE(fs::exists(server.Root() + "db/dump.sql"));
    // No speed is posted after the download object is gone, though the session still transfers
    // replies.
    EXPECT_EQ(Reporter.Speeds().size(), speeds);
    EXPECT_THAT(server.Commands({"CWD", "DELE", "QUIT"}),
                ElementsAre("CWD /www", "CWD /db", "DELE dump.sql", "QUIT"));
}

TEST_F(FtpDownloadTest, EmptyFolderSettingWalksTheLoginFolderWithRelativePaths) {
    TFtpTestServer server;
    server.AddFile("top.txt", "T");
    server.AddFile("a/x/f.txt", "F");
    server.AddFile("b/g.txt", "G");
    server.Start();
    // An empty folder setting posts an empty folder path, and every path stays relative to the
    // login folder.
    ASSERT_EQ(RunDownload(server, ""), "");
    // Sibling folders resolve from the login folder, not from the last folder entered.
    EXPECT_THAT(WalkLines(Reporter),
                ElementsAre("Adresář ", "Stahuji top.txt", "Adresář a/", "Adresář a/x/",
                            "Stahuji a/x/f.txt", "Adresář b/", "Stahuji b/g.txt"));
    EXPECT_THAT(LFile, ElementsAre(Tmp / "top.txt", Tmp / "a/x/f.txt", Tmp / "b/g.txt"));
}

TEST_F(FtpDownloadTest, EveryListingFormatGivesTheSameTreeWithDotFiles) {
    const std::vector<std::vector<std::string>> servers = {
        {},                                      // MLSD
        {"--no-mlsd"},                           // Unix LIST
        {"--no-mlsd", "--list-hides-dotfiles"},  // needs "LIST -a"
        {"--no-mlsd", "--dos-listing"},          // Windows
        {"--no-mlsd", "--list-hides-dotfiles", "--refuse-list-options"},
    };
    for (size_t i = 0; i < servers.size(); ++i) {
        SCOPED_TRACE(i);
        TFtpTestServer server;
        server.AddFile("www/.htaccess", "Deny from all\n");
        server.AddFile("www/index.php", "<?php echo 1;\r\n");
        server.AddFile("www/.well-known/acme", "token");
        server.AddFile("www/css/site.css", std::string(70000, 'c'));
        server.AddFile("www/css/empty.css", "");
        server.Start(servers[i]);
        const TFreshDownload run(server.Address(), Regional);

        std::map<std::string, std::string> expected = {
            {"index.php", "<?php echo 1;\r\n"},
            {"css/site.css", std::string(70000, 'c')},
            {"css/empty.css", ""},
        };
        // The first four entries of servers return dot files; the fifth refuses the option that
        // reveals them. Adding a server before that entry shifts this index.
        if (i < 4) {  // a server that refuses "-a" hides dot files from every client
            expected[".htaccess"] = "Deny from all\n";
            expected[".well-known/acme"] = "token";
        }
        EXPECT_EQ(LocalTree(run.Tmp.Path()), expected);
        EXPECT_EQ(run.LFile.size(), expected.size());
    }
}

TEST_F(FtpDownloadTest, PassesOverOwnEntriesLinksAndInvalidFolderNames) {
    for (const std::string mode : {"mlsd", "list"}) {
        SCOPED_TRACE(mode);
        TFtpTestServer server;
        server.AddFile("www/real.txt", "R");
        server.AddFile("www/sub/s.txt", "S");
        server.AddFile("www/bad:name/x.txt", "X");
        server.AddFile("www/back\\slash/y.txt", "Y");
        server.AddFile("www/star*/w.txt", "W");
        fs::create_symlink("real.txt", server.Root() + "www/link.txt");
        fs::create_symlink("sub", server.Root() + "www/sublink");
        // Listed "." and ".." entries, the links, and folders whose names hold ':', '\\' or '*'
        // are all passed over, so RETR is sent for the two real files only.
        std::vector<std::string> switches = {"--dot-entries"};
        if (mode == "list") {
            switches.push_back("--no-mlsd");
        }
        server.Start(switches);
        const TFreshDownload run(server.Address(), Regional);
        EXPECT_THAT(WalkLines(run.Reporter),
                    ElementsAre("Adresář /www/", "Stahuji /www/real.txt", "Adresář /www/sub/",
                                "Stahuji /www/sub/s.txt"));
        EXPECT_THAT(run.LFile, ElementsAre(run.Tmp / "real.txt", run.Tmp / "sub/s.txt"));
        EXPECT_THAT(server.Commands({"RETR"}), ElementsAre("RETR real.txt", "RETR s.txt"));
    }
}

TEST_F(FtpDownloadTest, NamesArriveByteForByte) {
    TFtpTestServer server;
    const std::vector<std::string> names = {
        "žluťoučký kůň.txt", "two  blanks.txt",  "semi;colon.txt",  "percent%41.txt",
        "hash#q&a=b+c.txt",  "ends with blank ", "[brackets]{}.txt"};
    const auto addNames = [&](TFtpTestServer& peer) {
        for (const auto& name : names) {
            peer.AddFile("www/" + name, "content of " + name);
            peer.AddFile("www/složka s mezerou/" + name, name);
        }
    };
    addNames(server);
    // The started server serves the LIST pass; the second pass starts a new server with MLSD.
    // mlsdServer is also built in the first pass but never started there.
    server.Start({"--no-mlsd"});  // LIST first; MLSD in the loop below
    for (const bool mlsd : {false, true}) {
        SCOPED_TRACE(mlsd);
        TFtpTestServer* peer = &server;
        TFtpTestServer mlsdServer;
        if (mlsd) {
            addNames(mlsdServer);
            mlsdServer.Start();
            peer = &mlsdServer;
        }
        const TFreshDownload run(peer->Address(), Regional);
        for (const auto& name : names) {
            EXPECT_EQ(ReadFileBytes(run.Tmp / name), "content of " + name) << name;
            EXPECT_EQ(ReadFileBytes(run.Tmp / ("složka s mezerou/" + name)), name) << name;
        }
        // Two files per name, one in the folder and one in the subfolder with spaces.
        EXPECT_EQ(run.LFile.size(), 2 * names.size());
        EXPECT_THAT(WalkLines(run.Reporter), testing::Contains("Adresář /www/složka s mezerou/"));
    }
}

TEST_F(FtpDownloadTest, UnlistableFolderIsEmptyAndTheWalkGoesOn) {
    TFtpTestServer server;
    server.AddFile("www/a/hidden.txt", "H");
    server.AddFile("www/b/seen.txt", "S");
    server.AddFile("www/c/gone.txt", "G");
    // A listing refused with 450 or 550 counts as an empty folder: its line is posted and its
    // local folder made, and the walk moves on.
    server.Start({"--list-fail", "/www/a=450", "--list-fail", "/www/c=550"});
    ASSERT_EQ(RunDownload(server, "/www/"), "");
    EXPECT_THAT(WalkLines(Reporter),
                ElementsAre("Adresář /www/", "Adresář /www/a/", "Adresář /www/b/",
                            "Stahuji /www/b/seen.txt", "Adresář /www/c/"));
    EXPECT_THAT(LFile, ElementsAre(Tmp / "b/seen.txt"));
    EXPECT_TRUE(fs::is_directory(Tmp / "a"));
    EXPECT_TRUE(fs::is_empty(Tmp / "a"));
    EXPECT_TRUE(fs::is_directory(Tmp / "c"));
}

TEST_F(FtpDownloadTest, ListingCutOffByALostConnectionIsTriedAgain) {
    TFtpTestServer server;
    server.AddFile("www/a/one.txt", "1");
    server.AddFile("www/b/two.txt", "2");
    server.Start({"--drop-list-once", "/www/a"});
    ASSERT_EQ(RunDownload(server, "/www/"), "");
    EXPECT_THAT(LFile, ElementsAre(Tmp / "a/one.txt", Tmp / "b/two.txt"));
    // Two logins show that the lost connection was re-established before the listing was tried
    // again.
    EXPECT_EQ(server.Commands({"PASS"}).size(), 2u);
}

TEST_F(FtpDownloadTest, RefusedFolderEndsTheWalkWithTheServersText) {
    TFtpTestServer server;
    server.AddFile("www/a.txt", "A");
    server.AddFile("www/private/p.txt", "P");
    server.AddFile("www/public/q.txt", "Q");
    server.Start({"--refuse-cwd", "/www/private"});
    // A refused CWD ends the whole run. The refused folder's local copy is already made, and the
    // walk never reaches the next folder.
    EXPECT_EQ(RunDownload(server, "/www/"), "Access to this folder is refused.");
    EXPECT_THAT(WalkLines(Reporter),
                ElementsAre("Adresář /www/", "Stahuji /www/a.txt", "Adresář /www/private/"));
    EXPECT_TRUE(fs::is_directory(Tmp / "private"));
    EXPECT_FALSE(fs::exists(Tmp / "public"));
    EXPECT_THAT(LFile, ElementsAre(Tmp / "a.txt"));
}

// The password is refused before the connection line is posted, so no report line appears at all.
TEST_F(FtpDownloadTest, WrongPasswordEndsBeforeAnyFolder) {
    TFtpTestServer server;
    server.AddFile("www/a.txt", "A");
    server.Start();
    const std::string wrong = "not-the-Password-1";
    const std::string error = RunDownload(server, "/www/", wrong);
    EXPECT_EQ(error, "Authentication failed.");
    EXPECT_THAT(Reporter.Lines(), IsEmpty());
    EXPECT_THAT(LFile, IsEmpty());
}

TEST_F(FtpDownloadTest, ExistingLocalFileEndsTheRunWithoutRetr) {
    TFtpTestServer server;
    server.AddFile("www/a.txt", "A");
    server.AddFile("www/b.txt", "B");
    server.Start();
    WriteFileBytes(Tmp / "b.txt", "already here");
    // The run stops on b.txt before its RETR, and the local file keeps its contents.
    EXPECT_EQ(RunDownload(server, "/www/"), "Destination file already exists.");
    EXPECT_THAT(server.Commands({"RETR"}), ElementsAre("RETR a.txt"));
    EXPECT_THAT(LFile, ElementsAre(Tmp / "a.txt"));
    EXPECT_EQ(ReadFileBytes(Tmp / "b.txt"), "already here");
}

TEST_F(FtpDownloadTest, BrokenRetrLeavesThePartialFileOutOfTheList) {
    TFtpTestServer server;
    server.AddFile("www/a.txt", "A");
    server.AddFile("www/b.bin", std::string(300000, 'b'));
    server.AddFile("www/c.txt", "C");
    server.Start({"--drop-retr", "b.bin"});
    // The partial b.bin stays on disk, but it is not added to LFile, and c.txt is never fetched.
    EXPECT_NE(RunDownload(server, "/www/"), "");
    EXPECT_THAT(LFile, ElementsAre(Tmp / "a.txt"));
    EXPECT_TRUE(fs::exists(Tmp / "b.bin"));
    EXPECT_LT(fs::file_size(Tmp / "b.bin"), 300000u);
    EXPECT_FALSE(fs::exists(Tmp / "c.txt"));
}

// The clock stands still until the first folder line, then jumps one second ahead, so every
// posted speed is exactly the running byte total in KiB.
class TClockStepReporter : public TRecordingReporter {
  public:
    // Now goes from 0 to 1000 at the first folder line; the download reads it through the clock
    // function it is given.
    void ToMainThread(const std::string& message) override {
        if (message.rfind("Adresář ", 0) == 0) {
            Now = 1000;
        }
        TRecordingReporter::ToMainThread(message);
    }
    int64_t Now = 0;
};

TEST_F(FtpDownloadTest, SpeedFollowsTheGrowingByteTotal) {
    TFtpTestServer server;
    server.AddFile("www/a.bin", std::string(200000, 'a'));
    server.AddFile("www/sub/b.bin", std::string(100000, 'b'));
    server.Start();
    TClockStepReporter reporter;
    // Speeds must use the regional separator; the comma is changed back to a point before parsing.
    Regional.DecimalSeparator = ",";
    TFtpDownload download(Ftp, reporter, Regional, LFile, [&] { return reporter.Now; });
    download.Run(Account(server.Address(), TFtpTestServer::Password, "/www/"), Tmp.Path());

    const auto speeds = reporter.Speeds();
    ASSERT_GT(speeds.size(), 4u);
    std::vector<double> kib;
    for (auto text : speeds) {
        ASSERT_TRUE(text.ends_with(" KB/s")) << text;
        ASSERT_NE(text.find(','), std::string::npos) << text;
        std::replace(text.begin(), text.end(), ',', '.');
        kib.push_back(std::stod(text));
    }
    EXPECT_TRUE(std::is_sorted(kib.begin(), kib.end()));
    // The total counts listings and replies as well as the 300000 content bytes, so the last speed
    // lies between about 292.97 and 297.85 KB/s.
    EXPECT_GT(kib.back(), 300000 / 1024.0);  // contents plus listings and replies
    EXPECT_LT(kib.back(), (300000 + 5000) / 1024.0);
}

// Valid UTF-8 passes through as it is. In a name that is not valid UTF-8, every byte of 0x80 or
// above becomes two bytes and ASCII stays one, as the cases show.
TEST(FtpDownloadNames, ShownNamesAreAlwaysUtf8) {
    struct TCase {
        std::string raw, shown;
    };
    for (const TCase& c : {
             TCase{"plain.txt", "plain.txt"}, TCase{"žluťoučký kůň.txt", "žluťoučký kůň.txt"},
             TCase{"emoji \xF0\x9F\x98\x80", "emoji \xF0\x9F\x98\x80"},
             TCase{"caf\xE9.txt", "café.txt"},                   // Latin-1 from an old server
             TCase{"\xC0\xAF", "\xC3\x80\xC2\xAF"},              // overlong "/"
             TCase{"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xC2\x80"},  // surrogate
             TCase{"cut \xC5", "cut \xC3\x85"},                  // truncated sequence
         }) {
        EXPECT_EQ(TFtpDownload::ShownName(c.raw), c.shown) << c.raw;
    }
}

TEST(FtpDownloadNames, AddSlashAndDownloadableNames) {
    // An empty folder stays empty, so the login folder is not turned into "/"; otherwise the slash
    // is added only once.
    EXPECT_EQ(TFtpDownload::AddSlash(""), "");
    EXPECT_EQ(TFtpDownload::AddSlash("/www"), "/www/");
    EXPECT_EQ(TFtpDownload::AddSlash("/www/"), "/www/");
    struct TCase {
        std::string name;
        bool ok;
    };
    // Dot names are allowed except "." and "..", and non-ASCII names are allowed. An empty name,
    // '?', ':' and control characters such as tab, NUL and DEL are refused.
    for (const TCase& c :
         {TCase{"a.txt", true}, TCase{".htaccess", true}, TCase{"...", true},
          TCase{"ž ý.txt", true}, TCase{".", false}, TCase{"..", false}, TCase{"", false},
          TCase{"b?.txt", false}, TCase{"a:b", false}, TCase{"tab\there", false},
          TCase{std::string("nul\0x", 5), false}, TCase{"del\x7f", false}}) {
        EXPECT_EQ(TFtpDownload::IsDownloadableName(c.name), c.ok) << c.name;
    }
}

}  // namespace
