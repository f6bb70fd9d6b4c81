#include "backup/ftp/TFtpDownload.h"
#include "backup/ftp/TRemoteName.h"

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

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

// The FTP part of a run's settings for the test server's user.
TRunSettings Account(const std::string& address, const std::string& password,
                     const std::string& ftpDir, int connections = TRunSettings().FtpConnections) {
    TRunSettings settings;
    settings.FtpAddress = address;
    settings.FtpUserName = TFtpTestServer::User;
    settings.FtpPassword = password;
    settings.FtpDir = ftpDir;
    settings.FtpConnections = connections;
    return settings;
}

namespace fs = std::filesystem;

// Lines after the connection line, which carries the server's changing port.
std::vector<std::string> WalkLines(const TRecordingReporter& reporter) {
    auto lines = reporter.Lines();
    if (!lines.empty() && lines.front().rfind("Připojeno k ", 0) == 0) {
        lines.erase(lines.begin());
    }
    return lines;
}

// Every regular file below a folder, relative path -> contents.
std::map<std::string, std::string> LocalTree(const std::string& root) {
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
    TFreshDownload(const std::string& address, const TRegionalSettings& regional,
                   int connections = TRunSettings().FtpConnections) {
        TFtpDownload(Ftp, Reporter, regional, LFile)
            .Run(Account(address, TFtpTestServer::Password, "/www/", connections), Tmp.Path());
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
                            const std::string& password = TFtpTestServer::Password,
                            int connections = TRunSettings().FtpConnections,
                            int retries = TRunSettings().Retries) {
        TFtpDownload download(Ftp, Reporter, Regional, LFile);
        TRunSettings settings = Account(server.Address(), password, ftpDir, connections);
        settings.Retries = retries;
        try {
            download.Run(settings, Tmp.Path());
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
    server.Start({"--reverse-listing"});
    const std::string T = Tmp.Path();

    ASSERT_EQ(RunDownload(server, "/www"), "");

    EXPECT_EQ(Reporter.Lines().front(), "Připojeno k " + server.Address());
    EXPECT_THAT(WalkLines(Reporter),
                ElementsAre("Adresář /www/", "Stahuji /www/c.txt", "Stahuji /www/b?.txt",
                            "Stahuji /www/a.txt", "Adresář /www/zz/", "Stahuji /www/zz/z.txt",
                            "Adresář /www/img/", "Stahuji /www/img/p.png", "Adresář /www/img/deep/",
                            "Stahuji /www/img/deep/d.txt"));
    EXPECT_THAT(LFile, ElementsAre(T + "c.txt", T + "b?.txt", T + "a.txt", T + "zz/z.txt",
                                   T + "img/p.png", T + "img/deep/d.txt"));
    EXPECT_EQ(ReadFileBytes(T + "img/deep/d.txt"), "D");
    EXPECT_EQ(ReadFileBytes(T + "b?.txt"), "B");
    // The session stays in the last folder entered.
    EXPECT_EQ(Ftp.CurrentDir(), "/www/img/deep/");
    EXPECT_EQ(server.Commands({"CWD"}).back(), "CWD /www/img/deep/");
}

TEST_F(FtpDownloadTest, SessionOutlivesTheWalkForTheDumpRemoval) {
    TFtpTestServer server;
    server.AddFile("www/a.txt", "A");
    server.AddFile("db/dump.sql", "D");
    server.Start();
    {
        TFtpDownload download(Ftp, Reporter, Regional, LFile);
        download.Run(Account(server.Address(), TFtpTestServer::Password, "/www/"), Tmp.Path());
    }
    const size_t speeds = Reporter.Speeds().size();
    // The client's read frame is still open; replies now reach no handler.
    Ftp.ChangeDir("/db/");
    Ftp.Delete("dump.sql");
    Ftp.Disconnect();
    EXPECT_FALSE(fs::exists(server.Root() + "db/dump.sql"));
    EXPECT_EQ(Reporter.Speeds().size(), speeds);
    EXPECT_THAT(server.Commands({"CWD", "DELE", "QUIT"}),
                ElementsAre("CWD /www/", "CWD /db", "DELE dump.sql", "QUIT"));
}

TEST_F(FtpDownloadTest, EmptyFolderSettingWalksTheLoginFolderWithRelativePaths) {
    TFtpTestServer server;
    server.AddFile("top.txt", "T");
    server.AddFile("a/x/f.txt", "F");
    server.AddFile("b/g.txt", "G");
    server.Start();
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
        if (i < 4) {  // a server that refuses "-a" hides dot files from every client
            expected[".htaccess"] = "Deny from all\n";
            expected[".well-known/acme"] = "token";
        }
        EXPECT_EQ(LocalTree(run.Tmp.Path()), expected);
        EXPECT_EQ(run.LFile.size(), expected.size());
    }
}

// A link is asked for as a file: one to a file comes as that file's bytes under the link's
// name, one to a folder is refused and left out with its own line, never walked into. Names
// Windows refuses are fetched like any other; the folder's own entries are passed over.
TEST_F(FtpDownloadTest, KeepsLinksAsLinksAndNamesWindowsRefusesPassesOverOwnEntries) {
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
        fs::create_symlink(".", server.Root() + "www/loop");
        fs::create_symlink("/nowhere", server.Root() + "www/dangling");
        std::vector<std::string> switches = {"--dot-entries"};
        if (mode == "list") {
            switches.push_back("--no-mlsd");
        }
        server.Start(switches);
        // One connection: the order of the requests below is one session's.
        const TFreshDownload run(server.Address(), Regional, 1);
        EXPECT_THAT(WalkLines(run.Reporter),
                    ElementsAre("Adresář /www/", "Odkaz /www/dangling -> /nowhere",
                                "Odkaz /www/link.txt -> real.txt", "Odkaz /www/loop -> .",
                                "Stahuji /www/real.txt", "Odkaz /www/sublink -> sub",
                                "Adresář /www/back\\slash/", "Stahuji /www/back\\slash/y.txt",
                                "Adresář /www/bad:name/", "Stahuji /www/bad:name/x.txt",
                                "Adresář /www/star*/", "Stahuji /www/star*/w.txt",
                                "Adresář /www/sub/", "Stahuji /www/sub/s.txt"));
        EXPECT_THAT(run.LFile,
                    ElementsAre(run.Tmp / "dangling", run.Tmp / "link.txt", run.Tmp / "loop",
                                run.Tmp / "real.txt", run.Tmp / "sublink",
                                run.Tmp / "back\\slash/y.txt", run.Tmp / "bad:name/x.txt",
                                run.Tmp / "star*/w.txt", run.Tmp / "sub/s.txt"));
        // Each link is a local link to the listed target, whatever that target is; none is
        // fetched or followed.
        const std::map<std::string, std::string> links = {
            {"link.txt", "real.txt"}, {"sublink", "sub"}, {"loop", "."}, {"dangling", "/nowhere"}};
        for (const auto& [name, target] : links) {
            EXPECT_TRUE(fs::is_symlink(run.Tmp / name)) << name;
            EXPECT_EQ(fs::read_symlink(run.Tmp / name), target) << name;
        }
        EXPECT_EQ(ReadFileBytes(run.Tmp / "bad:name/x.txt"), "X");
        EXPECT_THAT(server.Commands({"RETR"}),
                    ElementsAre("RETR /www/real.txt", "RETR /www/back\\slash/y.txt",
                                "RETR /www/bad:name/x.txt", "RETR /www/star*/w.txt",
                                "RETR /www/sub/s.txt"));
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
        EXPECT_EQ(run.LFile.size(), 2 * names.size());
        EXPECT_THAT(WalkLines(run.Reporter), testing::Contains("Adresář /www/složka s mezerou/"));
    }
}

TEST_F(FtpDownloadTest, UnlistableFolderIsEmptyAndTheWalkGoesOn) {
    TFtpTestServer server;
    server.AddFile("www/a/hidden.txt", "H");
    server.AddFile("www/b/seen.txt", "S");
    server.AddFile("www/c/gone.txt", "G");
    server.Start({"--list-fail", "/www/a=450", "--list-fail", "/www/c=550"});
    TFtpDownload download(Ftp, Reporter, Regional, LFile);
    download.Run(Account(server.Address(), TFtpTestServer::Password, "/www/"), Tmp.Path());
    // 450 is an empty folder; any other refusal is named, with the server's reason.
    EXPECT_THAT(WalkLines(Reporter),
                ElementsAre("Adresář /www/", "Adresář /www/a/", "Adresář /www/b/",
                            "Stahuji /www/b/seen.txt", "Adresář /www/c/",
                            "Obsah složky /www/c/ se nepodařilo načíst: Listing refused for "
                            "this folder."));
    EXPECT_EQ(download.UnreadableFolders(), 1);
    // The folder the server calls empty is archived as an empty folder; the refused one is not.
    EXPECT_THAT(LFile, ElementsAre(Tmp / "a/", Tmp / "b/seen.txt"));
    EXPECT_TRUE(fs::is_directory(Tmp / "a"));
    EXPECT_TRUE(fs::is_empty(Tmp / "a"));
    EXPECT_TRUE(fs::is_directory(Tmp / "c"));
}

TEST_F(FtpDownloadTest, ListingThatNeverAnswersIsTriedOnceMoreThenNamed) {
    TFtpTestServer server;
    server.AddFile("www/a.txt", "A");
    server.Start({"--stall-reply", "MLSD"});
    Ftp.SetTimeouts(2, 1);
    TFtpDownload download(Ftp, Reporter, Regional, LFile);
    // No retries set: the one further try that a broken listing always has.
    TRunSettings settings = Account(server.Address(), TFtpTestServer::Password, "/www/");
    settings.Retries = 0;
    download.Run(settings, Tmp.Path());
    EXPECT_THAT(
        WalkLines(Reporter),
        ElementsAre("Adresář /www/", "Obsah složky /www/ se nepodařilo načíst: Read timed out."));
    EXPECT_EQ(download.UnreadableFolders(), 1);
    EXPECT_EQ(server.Commands({"MLSD"}).size(), 2u);
    EXPECT_THAT(LFile, IsEmpty());
}

TEST_F(FtpDownloadTest, ListingCutOffByALostConnectionIsTriedAgain) {
    TFtpTestServer server;
    server.AddFile("www/a/one.txt", "1");
    server.AddFile("www/b/two.txt", "2");
    server.Start({"--drop-list-once", "/www/a"});
    // One connection: a second login can only be the fresh connection of the retry.
    ASSERT_EQ(RunDownload(server, "/www/", TFtpTestServer::Password, 1), "");
    EXPECT_THAT(LFile, ElementsAre(Tmp / "a/one.txt", Tmp / "b/two.txt"));
    EXPECT_EQ(server.Commands({"PASS"}).size(), 2u);
}

// A subfolder the server will not let us into is left out with the server's text; the walk
// goes on. The web folder itself refused ends the run.
TEST_F(FtpDownloadTest, RefusedSubfolderIsLeftOutWithTheServersText) {
    TFtpTestServer server;
    server.AddFile("www/a.txt", "A");
    server.AddFile("www/private/p.txt", "P");
    server.AddFile("www/public/q.txt", "Q");
    server.Start({"--refuse-cwd", "/www/private"});
    EXPECT_EQ(RunDownload(server, "/www/"), "");
    EXPECT_THAT(WalkLines(Reporter),
                ElementsAre("Adresář /www/", "Stahuji /www/a.txt", "Adresář /www/private/",
                            "Obsah složky /www/private/ se nepodařilo načíst: Access to this "
                            "folder is refused.",
                            "Adresář /www/public/", "Stahuji /www/public/q.txt"));
    EXPECT_THAT(LFile, ElementsAre(Tmp / "a.txt", Tmp / "public/q.txt"));
}

TEST_F(FtpDownloadTest, RefusedWebFolderEndsTheWalkWithTheServersText) {
    TFtpTestServer server;
    server.AddFile("www/a.txt", "A");
    server.Start({"--refuse-cwd", "/www"});
    EXPECT_EQ(RunDownload(server, "/www/"), "Access to this folder is refused.");
    EXPECT_THAT(LFile, IsEmpty());
}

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
    EXPECT_EQ(RunDownload(server, "/www/"), "Destination file already exists.");
    EXPECT_THAT(server.Commands({"RETR"}), ElementsAre("RETR /www/a.txt"));
    EXPECT_THAT(LFile, ElementsAre(Tmp / "a.txt"));
    EXPECT_EQ(ReadFileBytes(Tmp / "b.txt"), "already here");
}

TEST_F(FtpDownloadTest, BrokenRetrLeavesThePartialFileOutOfTheList) {
    TFtpTestServer server;
    server.AddFile("www/a.txt", "A");
    server.AddFile("www/b.bin", std::string(300000, 'b'));
    server.AddFile("www/c.txt", "C");
    server.Start({"--drop-retr", "b.bin"});
    // No retries: the first break is final (FtpRetry tests the retries).
    EXPECT_NE(
        RunDownload(server, "/www/", TFtpTestServer::Password, TRunSettings().FtpConnections, 0),
        "");
    EXPECT_THAT(LFile, ElementsAre(Tmp / "a.txt"));
    EXPECT_TRUE(fs::exists(Tmp / "b.bin"));
    EXPECT_LT(fs::file_size(Tmp / "b.bin"), 300000u);
    EXPECT_FALSE(fs::exists(Tmp / "c.txt"));
}

// The clock stands still until the first folder line, then jumps one second ahead, so every
// posted speed is exactly the running byte total in KiB.
class TClockStepReporter : public TRecordingReporter {
  public:
    void WriteLine(const std::string& message) override {
        if (message.rfind("Adresář ", 0) == 0) {
            Now = 1000;
        }
        TRecordingReporter::WriteLine(message);
    }
    int64_t Now = 0;
};

TEST_F(FtpDownloadTest, SpeedFollowsTheGrowingByteTotal) {
    TFtpTestServer server;
    server.AddFile("www/a.bin", std::string(200000, 'a'));
    server.AddFile("www/sub/b.bin", std::string(100000, 'b'));
    server.Start();
    TClockStepReporter reporter;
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
    EXPECT_GT(kib.back(), 300000 / 1024.0);  // contents plus listings and replies
    EXPECT_LT(kib.back(), (300000 + 5000) / 1024.0);
}

TEST(FtpDownloadNames, ShownNamesAreAlwaysUtf8) {
    struct TCase {
        std::string raw, shown;
    };
    for (const TCase& c : {
             TCase{"plain.txt", "plain.txt"}, TCase{"žluťoučký kůň.txt", "žluťoučký kůň.txt"},
             TCase{"emoji \xF0\x9F\x98\x80", "emoji \xF0\x9F\x98\x80"},
             TCase{"caf\xE9.txt", "café.txt"},       // Latin-1 from an old server
             TCase{"\xC0\xAF", "\xC3\x80\xC2\xAF"},  // overlong "/"
             // A surrogate; its last byte read as Latin-1 is the C1 control U+0080.
             TCase{"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\\u0080"},
             // Control characters cannot start a line of their own or drive a terminal.
             TCase{"a\r\nb.txt", "a\\x0d\\x0ab.txt"},
             TCase{"csi \xC2\x9B"
                   "2J",
                   "csi \\u009b2J"},
             TCase{"esc \x1b[2J", "esc \\x1b[2J"},
             TCase{"cut \xC5", "cut \xC3\x85"},  // truncated sequence
         }) {
        EXPECT_EQ(TRemoteName::ShownName(c.raw), c.shown) << c.raw;
    }
}

TEST(FtpDownloadNames, AddSlashAndDownloadableNames) {
    EXPECT_EQ(TRemoteName::AddSlash(""), "");
    EXPECT_EQ(TRemoteName::AddSlash("/www"), "/www/");
    EXPECT_EQ(TRemoteName::AddSlash("/www/"), "/www/");
    // Over FTP a folder name with control bytes goes in a folder change of our own, a file
    // name with them nowhere; CR and LF end a command line. SFTP carries any byte but NUL.
    struct TCase {
        std::string name;
        bool ftpFile;
        bool ftpFolder;
        bool sftp;
    };
    for (const TCase& c :
         {TCase{"a.txt", true, true, true}, TCase{".htaccess", true, true, true},
          TCase{"...", true, true, true}, TCase{"ž ý.txt", true, true, true},
          TCase{".", false, false, false}, TCase{"..", false, false, false},
          TCase{"", false, false, false}, TCase{"b?.txt", true, true, true},
          TCase{"a:b", true, true, true}, TCase{"<|\\\"*>", true, true, true},
          TCase{"a/b", false, false, false}, TCase{"tab\there", false, true, true},
          TCase{"ctl\x01\x1f", false, true, true}, TCase{"del\x7f", false, true, true},
          TCase{"cr\rx", false, false, true}, TCase{"lf\nx", false, false, true},
          TCase{std::string("nul\0x", 5), false, false, false}}) {
        EXPECT_EQ(TRemoteName::IsDownloadableName(c.name, false), c.ftpFile) << c.name;
        EXPECT_EQ(TRemoteName::IsEnterableName(c.name, false), c.ftpFolder) << c.name;
        EXPECT_EQ(TRemoteName::IsDownloadableName(c.name, true), c.sftp) << c.name;
        EXPECT_EQ(TRemoteName::IsEnterableName(c.name, true), c.sftp) << c.name;
    }
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// A site of several folders, files of several sizes and names in listing order that differ
// from creation order, so that parallel work finishes out of walk order.
void AddSite(const TFtpTestServer& server) {
    server.AddFile("www/index.php", std::string(3000, 'i'));
    server.AddFile("www/big.bin", std::string(700000, 'b'));
    for (int i = 0; i < 12; ++i) {
        const std::string n = std::to_string(i);
        server.AddFile("www/img/p" + n + ".png",
                       std::string(static_cast<size_t>(100 + 997 * i), 'p'));
        server.AddFile("www/a" + n + "/x.txt", "x" + n);
        server.AddFile("www/a" + n + "/deep/y.txt",
                       std::string(static_cast<size_t>(5000 * i), 'y'));
    }
    server.AddFile("www/z/empty", "");
    server.AddFolder("www/z/nothing");
}

std::vector<std::string> Relative(const std::vector<std::string>& paths, const std::string& root) {
    std::vector<std::string> out;
    for (const auto& path : paths) {
        out.push_back(path.substr(root.size()));
    }
    return out;
}

struct TPoolCase {
    const char* Name;
    std::vector<std::string> Switches;
    int Connections;
    int MinLogins;          // the server saw at least this many logins
    int MaxLogins;          // ... and at most this many
    std::string ExtraLine;  // the start of one more log line than a walk one by one makes
};

void PrintTo(const TPoolCase& c, std::ostream* os) {
    *os << c.Name;
}

class FtpDownloadPoolTest : public ::testing::TestWithParam<TPoolCase> {};

// Whatever the number of connections and whatever the server allows, the log, LFile and the
// files are exactly those of the walk one request at a time.
TEST_P(FtpDownloadPoolTest, ParallelWalkReportsExactlyLikeTheSequentialOne) {
    const TPoolCase& c = GetParam();
    const TRegionalSettings regional;
    TFtpTestServer reference;
    AddSite(reference);
    reference.Start({"--reverse-listing"});
    const TFreshDownload sequential(reference.Address(), regional, 1);
    ASSERT_EQ(reference.Commands({"PASS"}).size(), 1u);

    TFtpTestServer server;
    AddSite(server);
    std::vector<std::string> switches = {"--reverse-listing"};
    switches.insert(switches.end(), c.Switches.begin(), c.Switches.end());
    server.Start(switches);
    const TFreshDownload parallel(server.Address(), regional, c.Connections);

    std::vector<std::string> lines = WalkLines(parallel.Reporter);
    if (!c.ExtraLine.empty()) {
        const auto extra = [&](const std::string& line) { return line.rfind(c.ExtraLine, 0) == 0; };
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), extra), 1) << parallel.Reporter.Log();
        lines.erase(std::find_if(lines.begin(), lines.end(), extra));
    }
    EXPECT_EQ(lines, WalkLines(sequential.Reporter));
    EXPECT_EQ(Relative(parallel.LFile, parallel.Tmp.Path()),
              Relative(sequential.LFile, sequential.Tmp.Path()));
    EXPECT_EQ(LocalTree(parallel.Tmp.Path()), LocalTree(sequential.Tmp.Path()));
    EXPECT_TRUE(fs::is_directory(parallel.Tmp / "z/nothing"));
    const auto logins = static_cast<int>(server.Commands({"PASS"}).size());
    EXPECT_GE(logins, c.MinLogins);
    EXPECT_LE(logins, c.MaxLogins);
    // Files are fetched by path: folders are changed for listings only, and the type is
    // switched around listings at most, never per file.
    const size_t listings = server.Commands({"MLSD", "LIST"}).size();
    EXPECT_LE(server.Commands({"CWD"}).size(), listings);
    EXPECT_LE(server.Commands({"TYPE I"}).size(), listings);
    // Every file once; the empty folders join LFile without a request.
    const auto files = std::count_if(parallel.LFile.begin(), parallel.LFile.end(),
                                     [](const std::string& path) { return path.back() != '/'; });
    EXPECT_EQ(server.Commands({"RETR"}).size(), static_cast<size_t>(files));
}

INSTANTIATE_TEST_SUITE_P(
    Servers, FtpDownloadPoolTest,
    ::testing::Values(
        TPoolCase{"FourConnections", {}, 4, 2, 4, ""},
        TPoolCase{"FourConnectionsFarAway", {"--latency-ms", "15"}, 4, 4, 4, ""},
        TPoolCase{"TenConnectionsFarAway", {"--latency-ms", "15"}, 10, 5, 10, ""},
        TPoolCase{"ListingsInLegacyFormat", {"--no-mlsd", "--latency-ms", "5"}, 4, 2, 4, ""},
        // The listing is tried again after a back-off, with a line that says so.
        TPoolCase{
            "ListingCutOffOnce", {"--drop-list-once", "/www/img"}, 4, 2, 5, "Dočasná chyba ("},
        // The cap counts connections from our address: the third is greeted with 421.
        TPoolCase{"ServerCapsConnections",
                  {"--max-connections", "2", "--latency-ms", "10"},
                  4,
                  2,
                  2,  // refused connections never get to log in
                  "Server nepřijal další spojení, stahuji po 2 spojeních."},
        // The cap counts users logged in: the second login is refused with 530.
        TPoolCase{"ServerCapsLogins",
                  {"--max-logins", "1", "--latency-ms", "10"},
                  4,
                  2,
                  10,  // refused logins included
                  "Server nepřijal další spojení, stahuji po 1 spojení."}),
    [](const auto& testInfo) { return std::string(testInfo.param.Name); });

// Folders nested without end, by depth, by the length of the path or by a folder that lists
// itself, end the run with a text that names the folder; what came before is kept.
TEST(FtpDownloadDepth, EndlessFolderTreesEndTheRunNamingTheFolder) {
    struct TCase {
        const char* Name;
        std::string Segment;  // one level of the tree
        int Levels;           // levels made on disk (0: a folder that lists itself)
        int FailsAtLevel;     // the level of the folder named in the error
    };
    const std::string longName(200, 'n');
    for (const TCase& c : {TCase{"deep", "d", 300, 257}, TCase{"long path", longName, 0, 21},
                           TCase{"folder in itself", "loop", 0, 257}}) {
        SCOPED_TRACE(c.Name);
        TFtpTestServer server;
        server.AddFile("www/a.txt", "A");
        std::vector<std::string> switches;
        if (c.Levels == 0) {
            server.AddFolder("www/" + c.Segment + "/" + c.Segment);
            switches = {"--loop-folder", "/www/" + c.Segment};
        } else {
            // The disk allows no path this long in one go; it is made level by level.
            const fs::path previous = fs::current_path();
            fs::create_directories(server.Root() + "www");
            fs::current_path(server.Root() + "www");
            for (int i = 0; i < c.Levels; ++i) {
                fs::create_directory(c.Segment);
                fs::current_path(c.Segment);
            }
            fs::current_path(previous);
        }
        server.Start(switches);
        std::string named = "/www/";
        for (int i = 0; i < c.FailsAtLevel; ++i) {
            named += c.Segment + "/";
        }

        TFtpClient ftp;
        TRecordingReporter reporter;
        std::vector<std::string> LFile;
        TTempDir tmp;
        std::string error;
        const TRegionalSettings regional;  // the download keeps a reference
        TFtpDownload download(ftp, reporter, regional, LFile);
        try {
            download.Run(Account(server.Address(), TFtpTestServer::Password, "/www"), tmp.Path());
        } catch (const EMurnoError& e) {
            error = e.what();
        }
        EXPECT_EQ(error, "Složka " + named +
                             " je zanořena příliš hluboko (víc než 256 úrovní nebo 4096 bajtů "
                             "cesty); může jít o smyčku odkazů na serveru.");
        EXPECT_THAT(LFile, ElementsAre(tmp / "a.txt"));
        const auto lines = WalkLines(reporter);
        EXPECT_EQ(lines.back(), "Adresář " + named.substr(0, named.size() - c.Segment.size() - 1));
        EXPECT_EQ(static_cast<int>(lines.size()), c.FailsAtLevel + 1);  // folders and a.txt
    }
}

}  // namespace

// MLSD that names links without their targets (ProFTPD, Pure-FTPd): a long listing of the
// folder gives them; where the server refuses one, each link is asked for as a file, as the
// server serves it, and a link to a folder is one file left out.
TEST_F(FtpDownloadTest, LinksWithoutTargetsInMlsdTakeThemFromALongListingOrAreFetched) {
    for (const bool longListing : {true, false}) {
        SCOPED_TRACE(longListing ? "long listing" : "no long listing");
        TFtpTestServer server;
        server.AddFile("www/real.txt", "R");
        server.AddFile("www/sub/s.txt", "S");
        fs::create_symlink("real.txt", server.Root() + "www/link.txt");
        fs::create_symlink("sub", server.Root() + "www/sublink");
        std::vector<std::string> switches = {"--mlsd-link-without-target"};
        if (!longListing) {
            switches.push_back("--refuse-list-options");
        }
        server.Start(switches);
        TFtpClient ftp;
        TRecordingReporter reporter;
        std::vector<std::string> lfile;
        TTempDir tmp;
        TFtpDownload download(ftp, reporter, Regional, lfile);
        download.Run(Account(server.Address(), TFtpTestServer::Password, "/www/", 1), tmp.Path());
        if (longListing) {
            EXPECT_EQ(fs::read_symlink(tmp / "link.txt"), "real.txt");
            EXPECT_EQ(fs::read_symlink(tmp / "sublink"), "sub");
            EXPECT_EQ(download.LeftOutFiles(), 0);
            EXPECT_THAT(server.Commands({"RETR"}), Not(Contains("RETR /www/link.txt")));
        } else {
            EXPECT_FALSE(fs::is_symlink(tmp / "link.txt"));
            EXPECT_EQ(ReadFileBytes(tmp / "link.txt"), "R");
            EXPECT_FALSE(fs::exists(tmp / "sublink"));
            EXPECT_EQ(download.LeftOutFiles(), 1);
        }
        EXPECT_EQ(ReadFileBytes(tmp / "sub/s.txt"), "S");
        EXPECT_EQ(download.UnreadableFolders(), 0) << reporter.Log();
    }
}
