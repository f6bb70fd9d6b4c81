// Over SFTP a dropped connection is a broken SSH session: tried again with the back-off,
// log lines and attempts of FTP, a broken file going on from where it stopped; the server's
// refusals still end the walk at once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>

#include "backup/ftp/TFtpDownload.h"
#include "backup/ftp/TFtpLogin.h"
#include "backup/run/TBackupRun.h"
#include "backup/trust/TSecureTransport.h"
#include "backup/trust/TSshHostKey.h"
#include "backup/trust/TTrustStore.h"
#include "settings/SettingKeys.h"
#include "settings/TBase64.h"
#include "settings/TSettingsFile.h"
#include "support/THttpTestServer.h"
#include "support/TProcessRun.h"
#include "support/TRecordingReporter.h"
#include "support/TSshdTestServer.h"
#include "support/TTcpRelay.h"
#include "support/TTempDir.h"
#include "support/TTestHostKeys.h"
#include "support/TTestUser.h"
#include "support/TestData.h"
#include "support/TestFiles.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

const std::string cRetryPrefix = "Dočasná chyba (";
constexpr int64_t cBigSize = 3000000;
constexpr int cManyFiles = 150;

const std::string cBig = Noise(cBigSize, 1);

// A name long enough that the folder of cManyFiles names makes a listing of some 30 kB.
std::string ManyName(int i) {
    return "soubor-s-dlouhym-nazvem-aby-vypis-slozky-byl-velky-" + std::string(60, 'x') + "-" +
           std::to_string(i) + ".txt";
}

// An SFTP server behind a relay that cuts connections; the walk goes through the relay.
class TSftpSite {
  public:
    TSftpSite() {
        Server.AddFile("www/a.txt", "A");
        Server.AddFile("www/big.bin", cBig);
        Server.AddFile("www/sub/c.txt", "C");
        for (int i = 0; i < cManyFiles; ++i) {
            Server.AddFile("many/" + ManyName(i), std::to_string(i));
        }
    }

    // The host key is trusted for the relay in the trust store of appCfgDir.
    void Start(int64_t cutAfter, int cuts, const std::string& appCfgDir = "") {
        Server.Start(Keys.PrivateKey("first"));
        Relay = std::make_unique<TTcpRelay>(Server.Port(), cutAfter, cuts);
        std::istringstream pub(ReadFileBytes(Keys.PrivateKey("first") + ".pub"));
        std::string type;
        std::string blob;
        pub >> type >> blob;
        TServerIdentity key = TSshHostKey::FromBlob(TBase64::DecodeLenient(blob));
        key.Host = "127.0.0.1";
        key.Port = Relay->Port();
        TTrustStore(appCfgDir.empty() ? Config.Path() : appCfgDir).Trust(key);
    }

    // The walk of a folder of the server through the relay; the error it ended with, or "".
    std::string Walk(const std::string& folder, int retries, const std::string& password) {
        Ftp.SetTransport(std::make_shared<TSecureTransport>(
            TFtpProtocol::Sftp, "127.0.0.1", Relay->Port(), TTrustStore(Config.Path())));
        Ftp.SetTimeouts(10, 10);
        TRunSettings settings;
        settings.FtpAddress = "127.0.0.1:" + std::to_string(Relay->Port());
        settings.FtpUserName = TTestUser::Name;
        settings.FtpPassword = password;
        settings.FtpDir = Server.RemotePath(folder);
        settings.FtpConnections = 1;
        settings.Retries = retries;
        TFtpDownload download(Ftp, Reporter, Regional, LFile);
        download.SetRetryDelay(std::chrono::milliseconds(20));
        try {
            download.Run(settings, Tmp.Path());
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }

    std::vector<std::string> RetryLines() const { return Reporter.LinesStartingWith(cRetryPrefix); }
    std::string BeforeFirstRetry() const { return Reporter.LineBeforeFirst(cRetryPrefix); }
    int Cuts() const {
        const auto connections = Relay->Connections();
        return static_cast<int>(std::count_if(connections.begin(), connections.end(),
                                              [](const auto& c) { return c.Cut; }));
    }

    TTestHostKeys Keys;
    TSshdTestServer Server;
    std::unique_ptr<TTcpRelay> Relay;
    TTempDir Config;
    TFtpClient Ftp;
    TRecordingReporter Reporter;
    TRegionalSettings Regional;
    std::vector<std::string> LFile;
    TTempDir Tmp;
};

// The connection cut once in the middle of a file or of a folder's listing: one retry line
// after the line of the file or folder, every file byte-identical, a broken file resumed.
TEST(SftpRetry, ConnectionCutOnceIsTriedAgainAndTheFilesArriveWhole) {
    struct TCase {
        const char* Name;
        const char* Folder;
        int64_t CutAfter;   // bytes to the client before the cut
        const char* After;  // the line the retry line follows, without the folder's path
    };
    const TCase cases[] = {
        {"in the middle of a file", "www/", 1000000, "Stahuji www/big.bin"},
        {"in the middle of a listing", "many/", 20000, "Adresář many/"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TSftpSite s;
        s.Start(c.CutAfter, 1);
        const std::string error = s.Walk(c.Folder, 5, TTestUser::Password);
        ASSERT_EQ(error, "") << s.Reporter.Log();
        EXPECT_EQ(s.Cuts(), 1);
        ASSERT_EQ(s.RetryLines().size(), 1u) << s.Reporter.Log();
        EXPECT_THAT(s.RetryLines().front(), HasSubstr("zkouším znovu: pokus 2 z 6."));
        const std::string after = c.After;
        const size_t space = after.find(' ') + 1;
        EXPECT_EQ(s.BeforeFirstRetry(),
                  after.substr(0, space) + s.Server.RemotePath(after.substr(space)))
            << s.Reporter.Log();
        if (std::string(c.Folder) == "www/") {
            EXPECT_THAT(s.LFile,
                        ElementsAre(s.Tmp / "a.txt", s.Tmp / "big.bin", s.Tmp / "sub/c.txt"));
            EXPECT_TRUE(ReadFileBytes(s.Tmp / "big.bin") == cBig) << "archived bytes differ";
            EXPECT_EQ(ReadFileBytes(s.Tmp / "sub/c.txt"), "C");
            // Resumed: the connections after the cut brought the rest, not the whole file.
            int64_t afterCut = 0;
            for (const auto& connection : s.Relay->Connections()) {
                afterCut += connection.Cut ? 0 : connection.Down;
            }
            EXPECT_LT(afterCut, cBigSize - 500000);
        } else {
            ASSERT_EQ(s.LFile.size(), static_cast<size_t>(cManyFiles));
            for (int i = 0; i < cManyFiles; ++i) {
                EXPECT_EQ(ReadFileBytes(s.Tmp / ManyName(i)), std::to_string(i));
            }
        }
    }
}

// Every connection cut: "Retries" bounds the attempts and the walk ends with the failure.
TEST(SftpRetry, EveryConnectionCutEndsTheWalkAfterTheConfiguredAttempts) {
    TSftpSite s;
    // Each attempt brings some 300 kB more of the 3 MB file: three are not enough.
    s.Start(300000, 0);
    const std::string error = s.Walk("www/", 2, TTestUser::Password);
    EXPECT_NE(error, "");
    EXPECT_EQ(s.Cuts(), 3);
    const auto retries = s.RetryLines();
    ASSERT_EQ(retries.size(), 2u) << s.Reporter.Log();
    EXPECT_THAT(retries[0], HasSubstr("pokus 2 z 3."));
    EXPECT_THAT(retries[1], HasSubstr("pokus 3 z 3."));
    EXPECT_THAT(s.LFile, ElementsAre(s.Tmp / "a.txt"));
}

// The server's refusals are final: one attempt, no retry line; the walk ends, or for a
// folder it cannot read goes on without it, as over FTP.
TEST(SftpRetry, RefusalsEndTheWalkAtOnce) {
    struct TCase {
        const char* Name;
        const char* Folder;
        std::string Password;
        std::string Error;  // a part of the error, or of the log when the walk went on
    };
    const TCase cases[] = {
        {"no such folder", "missing/", TTestUser::Password,
         "se nepodařilo načíst: Could not open directory for reading: No such file"},
        {"file not readable", "www/", TTestUser::Password, "Permission denied"},
        {"wrong password", "www/", "not-the-password", "Authentication failure"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TSftpSite s;
        s.Start(-1, 0);
        // sshd's user owns the site; a file without any permission it still cannot read.
        ASSERT_EQ(chmod((s.Server.Root() + "www/big.bin").c_str(), 0), 0);
        const std::string error = s.Walk(c.Folder, 5, c.Password);
        EXPECT_THAT(error + "\n" + s.Reporter.Log(), HasSubstr(c.Error));
        EXPECT_THAT(s.RetryLines(), IsEmpty()) << s.Reporter.Log();
        EXPECT_EQ(s.Cuts(), 0);
    }
}

// "<sha256> <size> <name>" lines of an archive or a folder tree (Python's zipfile).
std::string Digest(const std::vector<std::string>& what) {
    std::vector<std::string> argv = {"/usr/bin/python3", SourcePath("tests/servers/zip_digest.py")};
    argv.insert(argv.end(), what.begin(), what.end());
    const TProcessRun run = TProcessRun::Run(argv);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    return run.Out;
}

// A whole run over SFTP whose connection drops in the middle of a file: the archive holds
// the site byte for byte and the dump is gone from the host.
TEST(SftpRetry, WholeRunSurvivesAConnectionCutInTheMiddleOfAFile) {
    const std::string dump = "dump 1.sql";
    TSftpSite s;
    s.Server.AddFile("www/db dumps/" + dump, "CREATE TABLE t (a INT);\n");
    const std::string expected = Digest({"--dir", s.Server.Root() + "www"});
    THttpTestServer script;
    TTempDir profile;
    const TdmUtils dmUtils{profile / "config", profile / "Dokumenty/Murno"};
    s.Start(1000000, 1, dmUtils.AppCfgDir());
    const auto set = [&](const char* key, const std::string& value) {
        TSettingsFile(dmUtils.AppCfgFile()).WriteString(SettingKeys::Section, key, value);
    };
    using namespace SettingKeys;
    set(FtpAddress, "127.0.0.1:" + std::to_string(s.Relay->Port()));
    set(FtpUserName, TTestUser::Name);
    set(FtpPassword, dmUtils.ToFish(TTestUser::Password));
    set(FtpDir, s.Server.RemotePath("www/"));
    set(FtpProtocol, "sftp");
    set(FtpConnections, "1");
    set(BackupScript, script.Origin() + "/body/" + THttpTestServer::Hex(dump + "\n"));
    set(BackupPassword, dmUtils.ToFish("script-pw"));
    set(DbBackupDir, s.Server.RemotePath("www/db dumps/"));
    TWorkerOptions options;
    options.Http.ReceiveTimeoutMs = 10000;
    options.FtpReplySeconds = 10;
    options.FtpDataStallSeconds = 10;
    options.FtpRetryDelay = std::chrono::milliseconds(50);
    const auto reporter = std::make_shared<TRecordingReporter>();
    TBackupRun worker(dmUtils, reporter, TRegionalSettings(), options);
    worker.Execute();

    ASSERT_FALSE(worker.ArchivePath().empty()) << reporter->Log();
    EXPECT_EQ(Digest({worker.ArchivePath()}), expected);
    EXPECT_FALSE(std::filesystem::exists(s.Server.Root() + "www/db dumps/" + dump));
    EXPECT_EQ(s.Cuts(), 1);
    const auto lines = reporter->Lines();
    const auto big =
        std::find(lines.begin(), lines.end(), "Stahuji " + s.Server.RemotePath("www/big.bin"));
    ASSERT_NE(big, lines.end()) << reporter->Log();
    ASSERT_NE(big + 1, lines.end());
    EXPECT_THAT(*(big + 1), HasSubstr("zkouším znovu: pokus 2 z 6.")) << reporter->Log();
    EXPECT_THAT(reporter->Log(), Not(HasSubstr("Kritická chyba")));
}

}  // namespace
