#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

#include "backup/base/TCancel.h"
#include "backup/run/TBackupRun.h"
#include "backup/trust/TCertificateReader.h"
#include "backup/trust/TIdentityText.h"
#include "backup/trust/TSecureTransport.h"
#include "backup/trust/TSshHostKey.h"
#include "backup/trust/TTrustStore.h"
#include "common/Texts.h"
#include "settings/SettingKeys.h"
#include "settings/TBase64.h"
#include "settings/TSettingsFile.h"
#include "support/TFtpTestServer.h"
#include "support/THttpTestServer.h"
#include "support/TLoopbackCapture.h"
#include "support/TProcessRun.h"
#include "support/TRecordingReporter.h"
#include "support/TSshdTestServer.h"
#include "support/TTempDir.h"
#include "support/TTestCertificates.h"
#include "support/TTestHostKeys.h"
#include "support/TTestUser.h"
#include "support/TVsftpdTestServer.h"
#include "support/TestData.h"
#include "support/TestFiles.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

namespace fs = std::filesystem;

const std::string cDump = "dump 1.sql";

// Every part of it is recognisable in a capture of the wire.
std::string KnownContent() {
    std::string content;
    for (int i = 0; i < 3000; ++i) {
        content += "MURNO-KNOWN-CONTENT-" + std::to_string(i) + ";";
    }
    return content;
}

// "<sha256> <size> <name>" lines of an archive or a folder tree (Python's zipfile).
std::string Digest(const std::vector<std::string>& what) {
    std::vector<std::string> argv = {"/usr/bin/python3", SourcePath("tests/servers/zip_digest.py")};
    argv.insert(argv.end(), what.begin(), what.end());
    const TProcessRun run = TProcessRun::Run(argv);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    return run.Out;
}

// A server of one kind with the site of these tests under "www/".
class TPeer {
  public:
    virtual ~TPeer() = default;
    virtual void AddFile(const std::string& relative, const std::string& bytes) = 0;
    virtual void Start() = 0;
    virtual int Port() const = 0;
    virtual std::string User() const = 0;
    virtual std::string Password() const = 0;
    // The folder of the disk that the server serves.
    virtual std::string Root() const = 0;
    // The path the server knows a folder of Root() by.
    virtual std::string RemoteDir(const std::string& relative) const { return "/" + relative; }
    // Logins so far, as the server's own log counts them.
    virtual int Logins() const = 0;
    // Files opened for reading so far, as the server's own log counts them.
    virtual int FileReads() const = 0;
};

int Count(const std::string& text, const std::string& what) {
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

class TVsftpdPeer : public TPeer {
  public:
    explicit TVsftpdPeer(TTestCertificates::TServerCert cert, bool tlsRequired = true)
        : FCert(std::move(cert)), FTlsRequired(tlsRequired) {}
    void AddFile(const std::string& relative, const std::string& bytes) override {
        FServer.AddFile(relative, bytes);
    }
    void Start() override { FServer.Start(FCert, FTlsRequired); }
    int Port() const override { return FServer.Port(); }
    std::string User() const override { return TTestUser::Name; }
    std::string Password() const override { return TTestUser::Password; }
    std::string Root() const override { return FServer.Root(); }
    // vsftpd serves the whole file system; the user starts in Root().
    std::string RemoteDir(const std::string& relative) const override {
        return FServer.Root() + relative;
    }
    int Logins() const override { return Count(FServer.Log(), "OK LOGIN"); }
    int FileReads() const override { return Count(FServer.Log(), "\"RETR "); }

  private:
    TTestCertificates::TServerCert FCert;
    bool FTlsRequired;
    TVsftpdTestServer FServer;
};

// pyftpdlib; without a certificate it speaks plain FTP only.
class TPyftpdlibPeer : public TPeer {
  public:
    explicit TPyftpdlibPeer(std::optional<TTestCertificates::TServerCert> cert = std::nullopt,
                            std::vector<std::string> switches = {})
        : FCert(std::move(cert)), FSwitches(std::move(switches)) {}
    void AddFile(const std::string& relative, const std::string& bytes) override {
        FServer.AddFile(relative, bytes);
    }
    void Start() override {
        std::vector<std::string> switches = FSwitches;
        if (FCert) {
            switches.insert(switches.end(), {"--tls-cert", FCert->CertFile, "--tls-key",
                                             FCert->KeyFile, "--tls-required"});
        }
        FServer.Start(switches);
    }
    int Port() const override { return FServer.Port(); }
    std::string User() const override { return TFtpTestServer::User; }
    std::string Password() const override { return TFtpTestServer::Password; }
    std::string Root() const override { return FServer.Root(); }
    int Logins() const override { return static_cast<int>(FServer.Commands({"PASS"}).size()); }
    int FileReads() const override { return static_cast<int>(FServer.Commands({"RETR"}).size()); }

  private:
    std::optional<TTestCertificates::TServerCert> FCert;
    std::vector<std::string> FSwitches;
    TFtpTestServer FServer;
};

class TSshdPeer : public TPeer {
  public:
    explicit TSshdPeer(std::string hostKey) : FHostKey(std::move(hostKey)) {}
    void AddFile(const std::string& relative, const std::string& bytes) override {
        FServer.AddFile(relative, bytes);
    }
    void Start() override { FServer.Start(FHostKey, true); }
    int Port() const override { return FServer.Port(); }
    std::string User() const override { return TTestUser::Name; }
    std::string Password() const override { return TTestUser::Password; }
    std::string Root() const override { return FServer.Root(); }
    std::string RemoteDir(const std::string& relative) const override {
        return FServer.RemotePath(relative);
    }
    int Logins() const override { return Count(FServer.Log(), "Accepted password for "); }
    int FileReads() const override { return Count(FServer.SftpLog(), "\" flags READ "); }

  private:
    std::string FHostKey;
    TSshdTestServer FServer;
};

class SecureRunTest : public ::testing::Test {
  protected:
    SecureRunTest() {
        Options.Http.ReceiveTimeoutMs = 10000;
        Options.FtpReplySeconds = 10;
        Options.FtpDataStallSeconds = 10;
    }

    void Set(const char* key, const std::string& value) {
        TSettingsFile(dmUtils.AppCfgFile()).WriteString(SettingKeys::Section, key, value);
    }

    // The site, with a dump that the script names, on a started peer; the settings of its
    // owner. Returns the digest the archive must have.
    std::string Serve(TPeer& peer, const std::string& protocol, int connections = 3) {
        peer.AddFile("www/index.html", "<h1>Pekařství</h1>\n");
        peer.AddFile("www/img/logo.bin", AllByteValues(40));
        peer.AddFile("www/docs/read me now.txt", Content);
        peer.AddFile("www/db dumps/" + cDump, "CREATE TABLE t (a INT);\n");
        peer.AddFile("outside.txt", "not in the web folder");
        const std::string expected = Digest({"--dir", peer.Root() + "www"});
        peer.Start();
        using namespace SettingKeys;
        Set(FtpAddress, "127.0.0.1:" + std::to_string(peer.Port()));
        Set(FtpUserName, peer.User());
        Set(FtpPassword, dmUtils.ToFish(peer.Password()));
        Set(FtpDir, peer.RemoteDir("www/"));
        Set(FtpProtocol, protocol);
        Set(FtpConnections, std::to_string(connections));
        Set(BackupScript, Script.Origin() + "/body/" + THttpTestServer::Hex(cDump + "\n"));
        Set(BackupPassword, dmUtils.ToFish("script-pw"));
        Set(DbBackupDir, peer.RemoteDir("www/db dumps/"));
        return expected;
    }

    std::string RunBackup() {
        TBackupRun worker(dmUtils, Reporter, rs, Options);
        worker.Execute();
        return worker.ArchivePath();
    }

    int CountLines(const std::string& line) const {
        const auto lines = Reporter->Lines();
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }

    void ExpectSuccess(const std::string& archive, const std::string& expected, const TPeer& peer) {
        ASSERT_FALSE(archive.empty()) << Reporter->Log();
        EXPECT_EQ(Digest({archive}), expected);
        EXPECT_FALSE(fs::exists(peer.Root() + "www/db dumps/" + cDump)) << Reporter->Log();
        EXPECT_TRUE(fs::exists(peer.Root() + "outside.txt"));
        EXPECT_THAT(Reporter->Log(), Not(HasSubstr("Kritická chyba")));
        EXPECT_THAT(Reporter->Log(), Not(HasSubstr(peer.Password())));
        // The speed display ran and was cleared at the end.
        const auto speeds = Reporter->Speeds();
        ASSERT_GE(speeds.size(), 2u);
        EXPECT_EQ(speeds.back(), "");
        EXPECT_TRUE(std::any_of(speeds.begin(), speeds.end(),
                                [](const std::string& speed) { return !speed.empty(); }));
    }

    std::string FingerprintOf(const TTestCertificates::TServerCert& cert) const {
        return TCertificateReader::FromPem(ReadFileBytes(cert.CertFile)).Fingerprint;
    }

    // A host key as known_hosts would hold it for the peer.
    void TrustHostKey(const std::string& privateKey, int port) const {
        std::istringstream pub(ReadFileBytes(privateKey + ".pub"));
        std::string type;
        std::string blob;
        pub >> type >> blob;
        TServerIdentity key = TSshHostKey::FromBlob(TBase64::DecodeLenient(blob));
        key.Host = "127.0.0.1";
        key.Port = port;
        TTrustStore(dmUtils.AppCfgDir()).Trust(key);
    }

    // Both trust files as they are now.
    std::string TrustFiles() const {
        const TTrustStore store(dmUtils.AppCfgDir());
        std::string all;
        for (const std::string& file : {store.PinFile(), store.KnownHostsFile()}) {
            all += fs::exists(file) ? ReadFileBytes(file) : "(none)";
            all += "\n--\n";
        }
        return all;
    }

    const std::string Content = KnownContent();
    TTestCertificates Certs;
    TTestHostKeys Keys;
    THttpTestServer Script;
    TTempDir Profile;
    TdmUtils dmUtils{Profile / "config", Profile / "Dokumenty/Murno"};
    TRegionalSettings rs;
    TWorkerOptions Options;
    std::shared_ptr<TRecordingReporter> Reporter = std::make_shared<TRecordingReporter>();
};

}  // namespace

// The whole road of a run (login, dump, parallel walk, retrieval, dump removal, packing)
// over each protocol and server, against an identity trusted the way each is meant to be.
TEST_F(SecureRunTest, WholeRunOverEachSecureProtocolArchivesTheSiteByteForByte) {
    struct TCase {
        const char* Name;
        const char* Protocol;
        std::function<std::unique_ptr<TPeer>()> Make;
        bool CaFile;    // the certificate chains to the test's authority
        bool KnownKey;  // the SSH host key is in known_hosts
    };
    const TCase cases[] = {
        {"ftps on vsftpd", "ftps", [&] { return std::make_unique<TVsftpdPeer>(Certs.Trusted()); },
         true, false},
        {"ftps on pyftpdlib", "ftps",
         [&] { return std::make_unique<TPyftpdlibPeer>(Certs.Trusted()); }, true, false},
        {"auto on vsftpd", "auto", [&] { return std::make_unique<TVsftpdPeer>(Certs.Trusted()); },
         true, false},
        {"sftp on sshd", "sftp",
         [&] { return std::make_unique<TSshdPeer>(Keys.PrivateKey("first")); }, false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Reporter = std::make_shared<TRecordingReporter>();
        fs::remove(TTrustStore(dmUtils.AppCfgDir()).KnownHostsFile());
        const auto peer = c.Make();
        const std::string expected = Serve(*peer, c.Protocol);
        Options.FtpCaFile = c.CaFile ? Certs.CaFile() : "";
        if (c.KnownKey) {
            TrustHostKey(Keys.PrivateKey("first"), peer->Port());
        }
        const std::string archive = RunBackup();
        ExpectSuccess(archive, expected, *peer);
        EXPECT_EQ(CountLines("Stahuji " + peer->RemoteDir("www/docs/read me now.txt")), 1)
            << Reporter->Log();
        EXPECT_EQ(CountLines(Texts::Security::PlainText), 0);
        EXPECT_TRUE(Reporter->Untrusted().empty());
        // The pool's parallel connections, each logged in with its own TLS session. Over SFTP
        // the small site can be done on the first SSH session before the pool needs another,
        // so a second login there depends on timing and is not asserted.
        if (std::string(c.Protocol) != "sftp") {
            EXPECT_GE(peer->Logins(), 2);
        }
    }
}

// A hosting that resets connections inside their TLS handshake (a cap per address, a busy
// front end): each is made again, not taken for a fault of TLS that ends the run.
TEST_F(SecureRunTest, HandshakesTheServerResetsAreTriedAgain) {
    TPyftpdlibPeer peer(Certs.Trusted(), {"--reset-tls-handshake", "2", "--reset-tls-handshake",
                                          "3", "--reset-tls-handshake", "4"});
    const std::string expected = Serve(peer, "ftps");
    Options.FtpCaFile = Certs.CaFile();
    ExpectSuccess(RunBackup(), expected, peer);
    EXPECT_THAT(Reporter->Log(), HasSubstr("Dočasná chyba (")) << "no connection was reset";
}

// A certificate no authority vouches for, or a host key not in known_hosts, fails the run
// with the server's identity; one pinned (or known) before is used; a changed one fails
// with the warning.
TEST_F(SecureRunTest, ServerIdentityDecidesWhetherTheRunLogsIn) {
    struct TCase {
        const char* Name;
        const char* Protocol;
        std::function<std::unique_ptr<TPeer>()> Make;
        // Run before the backup, with the peer's port: what the user trusted earlier.
        std::function<void(int port)> TrustedBefore;
        std::function<std::string()> Presented;  // its fingerprint
        bool Succeeds;
        TTrustState Trust;  // when it fails
    };
    const auto pin = [&](const TTestCertificates::TServerCert& cert) {
        return [&, cert](int port) {
            TServerIdentity identity = TCertificateReader::FromPem(ReadFileBytes(cert.CertFile));
            identity.Host = "127.0.0.1";
            identity.Port = port;
            TTrustStore(dmUtils.AppCfgDir()).Trust(identity);
        };
    };
    const auto nothing = [](int) {};
    const TCase cases[] = {
        {"self-signed ftps, not trusted yet", "ftps",
         [&] { return std::make_unique<TVsftpdPeer>(Certs.Stranger()); }, nothing,
         [&] { return FingerprintOf(Certs.Stranger()); }, false, TTrustState::Unknown},
        {"certificate for another name, auto", "auto",
         [&] { return std::make_unique<TPyftpdlibPeer>(Certs.WrongName()); }, nothing,
         [&] { return FingerprintOf(Certs.WrongName()); }, false, TTrustState::Unknown},
        {"self-signed ftps, pinned", "ftps",
         [&] { return std::make_unique<TVsftpdPeer>(Certs.Stranger()); }, pin(Certs.Stranger()),
         [&] { return FingerprintOf(Certs.Stranger()); }, true, TTrustState::Known},
        {"ftps key changed since it was pinned", "ftps",
         [&] { return std::make_unique<TPyftpdlibPeer>(Certs.Stranger()); }, pin(Certs.WrongName()),
         [&] { return FingerprintOf(Certs.Stranger()); }, false, TTrustState::Changed},
        {"sftp host key unknown", "sftp",
         [&] { return std::make_unique<TSshdPeer>(Keys.PrivateKey("first")); }, nothing,
         [&] { return Keys.Fingerprint("first"); }, false, TTrustState::Unknown},
        {"sftp host key changed", "sftp",
         [&] { return std::make_unique<TSshdPeer>(Keys.PrivateKey("second")); },
         [&](int port) { TrustHostKey(Keys.PrivateKey("first"), port); },
         [&] { return Keys.Fingerprint("second"); }, false, TTrustState::Changed},
    };
    Options.FtpCaFile = Certs.CaFile();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Reporter = std::make_shared<TRecordingReporter>();
        const TTrustStore store(dmUtils.AppCfgDir());
        fs::remove(store.KnownHostsFile());
        fs::remove(store.PinFile());
        const auto peer = c.Make();
        const std::string expected = Serve(*peer, c.Protocol);
        c.TrustedBefore(peer->Port());
        const std::string trustedBefore = TrustFiles();
        const std::string requestsBefore = Script.Requests();
        const std::string archive = RunBackup();
        if (c.Succeeds) {
            ExpectSuccess(archive, expected, *peer);
            continue;
        }
        EXPECT_TRUE(archive.empty());
        const auto untrusted = Reporter->Untrusted();
        ASSERT_EQ(untrusted.size(), 1u) << Reporter->Log();
        const TServerIdentity& identity = untrusted.front();
        EXPECT_EQ(identity.Trust, c.Trust);
        EXPECT_EQ(identity.Fingerprint, c.Presented());
        EXPECT_EQ(identity.Port, peer->Port());
        EXPECT_EQ(CountLines("Kritická chyba: " + TIdentityText::Refusal(identity)), 1)
            << Reporter->Log();
        // Refused before the login: the dump script was never asked, nothing was removed.
        EXPECT_EQ(Script.Requests(), requestsBefore);
        EXPECT_TRUE(fs::exists(peer->Root() + "www/db dumps/" + cDump));
        // Nothing was trusted on the way.
        EXPECT_EQ(TrustFiles(), trustedBefore);
    }
}

// auto against a server without TLS works in clear text and says so once; ftp says nothing.
TEST_F(SecureRunTest, AutoAgainstAPlainServerWarnsOnceThatEverythingTravelsInClear) {
    for (const char* protocol : {"auto", "ftp"}) {
        SCOPED_TRACE(protocol);
        Reporter = std::make_shared<TRecordingReporter>();
        TPyftpdlibPeer peer;
        const std::string expected = Serve(peer, protocol);
        const std::string archive = RunBackup();
        ExpectSuccess(archive, expected, peer);
        EXPECT_EQ(CountLines(Texts::Security::PlainText), std::string(protocol) == "auto" ? 1 : 0)
            << Reporter->Log();
    }
}

// Whatever crosses loopback during a whole ftps or sftp run holds neither the FTP password
// nor any piece of a file; the plain run is the control that shows the capture sees both.
TEST_F(SecureRunTest, NeitherPasswordNorFilesCrossTheWireInClearText) {
    struct TCase {
        const char* Name;
        const char* Protocol;
        std::function<std::unique_ptr<TPeer>()> Make;
        bool Secure;
    };
    const TCase cases[] = {
        {"plain ftp (control)", "ftp", [] { return std::make_unique<TPyftpdlibPeer>(); }, false},
        {"ftps on vsftpd", "ftps", [&] { return std::make_unique<TVsftpdPeer>(Certs.Trusted()); },
         true},
        {"sftp on sshd", "sftp",
         [&] { return std::make_unique<TSshdPeer>(Keys.PrivateKey("first")); }, true},
    };
    Options.FtpCaFile = Certs.CaFile();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Reporter = std::make_shared<TRecordingReporter>();
        const auto peer = c.Make();
        const std::string expected = Serve(*peer, c.Protocol);
        TrustHostKey(Keys.PrivateKey("first"), peer->Port());
        TLoopbackCapture capture;
        const std::string archive = RunBackup();
        const std::string wire = capture.Stop();
        ExpectSuccess(archive, expected, *peer);
        ASSERT_GT(wire.size(), Content.size() / 2);
        const bool password = wire.find(peer->Password()) != std::string::npos;
        const bool content = wire.find("MURNO-KNOWN-CONTENT-") != std::string::npos;
        EXPECT_EQ(password, !c.Secure);
        EXPECT_EQ(content, !c.Secure);
    }
}

namespace {

// Asks the run to stop the moment it logs the first file it downloads.
class TCancelAtFirstFile : public TRecordingReporter {
  public:
    explicit TCancelAtFirstFile(TCancelPtr cancel) : FCancel(std::move(cancel)) {}
    void WriteLine(const std::string& message) override {
        TRecordingReporter::WriteLine(message);
        if (message.rfind("Stahuji ", 0) == 0 && !FCancel->Requested()) {
            Asked = std::chrono::steady_clock::now();
            FCancel->Request();
        }
    }
    std::chrono::steady_clock::time_point Asked;

  private:
    TCancelPtr FCancel;
};

}  // namespace

// A cancel in the middle of the download ends a secure run quickly, and the clean-up
// removes the dump from the host over a fresh session of the same protocol.
TEST_F(SecureRunTest, CancelEndsASecureRunAndTheCleanUpRemovesTheDump) {
    struct TCase {
        const char* Name;
        const char* Protocol;
        std::function<std::unique_ptr<TPeer>()> Make;
    };
    const TCase cases[] = {
        {"ftps on vsftpd", "ftps", [&] { return std::make_unique<TVsftpdPeer>(Certs.Trusted()); }},
        {"sftp on sshd", "sftp",
         [&] { return std::make_unique<TSshdPeer>(Keys.PrivateKey("first")); }},
    };
    Options.FtpCaFile = Certs.CaFile();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto cancel = std::make_shared<TCancel>();
        const auto reporter = std::make_shared<TCancelAtFirstFile>(cancel);
        const auto peer = c.Make();
        peer->AddFile("www/velky.bin", std::string(32u << 20, 'v'));
        Serve(*peer, c.Protocol, 1);
        TrustHostKey(Keys.PrivateKey("first"), peer->Port());
        TBackupRun worker(dmUtils, reporter, rs, Options, cancel);
        worker.Execute();
        const auto took = std::chrono::steady_clock::now() - reporter->Asked;

        EXPECT_TRUE(worker.ArchivePath().empty());
        EXPECT_LT(took, std::chrono::seconds(2)) << reporter->Log();
        EXPECT_THAT(reporter->Log(), HasSubstr("Zálohování bylo přerušeno"));
        EXPECT_THAT(reporter->Log(), Not(HasSubstr("Kritická chyba")));
        EXPECT_FALSE(fs::exists(peer->Root() + "www/db dumps/" + cDump)) << reporter->Log();
        EXPECT_FALSE(fs::exists(dmUtils.AppDataDir() + "tmp"));
        EXPECT_EQ(reporter->Lines().back(), "Záloha databáze " + cDump +
                                                " byla smazána z FTP (složka " +
                                                peer->RemoteDir("www/db dumps/") + ").");
    }
}

namespace {

// "<name>\t<Y-M-D H:M:S>" of every entry, as Python's zipfile shows its date and time.
std::map<std::string, std::string> ZipfileTimes(const std::string& archive) {
    const TProcessRun run = TProcessRun::Run(
        {"/usr/bin/python3", "-c",
         "import sys, zipfile\n"
         "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
         "    print(i.filename + '\\t%04d-%02d-%02d %02d:%02d:%02d' % i.date_time)\n",
         archive});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    std::map<std::string, std::string> times;
    std::istringstream lines(run.Out);
    for (std::string line; std::getline(lines, line);) {
        const auto tab = line.find('\t');
        times[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return times;
}

// A moment as the DOS fields hold it in this process's zone: local time, even seconds.
std::string DosView(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec / 2 * 2);
    return text;
}

std::time_t ModificationTime(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mtime;
}

void SetModificationTime(const std::string& path, std::time_t t) {
    const timespec times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Keeps the zone of the process for the time of a test.
class TZone {
  public:
    explicit TZone(const char* zone) {
        const char* old = std::getenv("TZ");
        FOld = old == nullptr ? std::nullopt : std::optional<std::string>(old);
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TZone() {
        if (FOld) {
            ::setenv("TZ", FOld->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    TZone(const TZone&) = delete;
    TZone& operator=(const TZone&) = delete;

  private:
    std::optional<std::string> FOld;
};

}  // namespace

// Each entry carries the server's time of its file as far as the server gives it (MLSD and
// SFTP's file attributes to the second, a long listing of a recent file or an SFTP folder to
// the minute): unzip gives the unpacked
// files that moment whatever the zone, and zipfile shows it as local time. A folder that
// holds nothing is an entry of its own, so that a restore recreates it.
TEST_F(SecureRunTest, EntriesCarryTheServersTimesAndEmptyFoldersTheirOwnEntry) {
    struct TCase {
        const char* Name;
        const char* Protocol;
        std::function<std::unique_ptr<TPeer>()> Make;
        int FilePrecision;    // seconds
        int FolderPrecision;  // seconds
    };
    const TCase cases[] = {
        {"ftp on pyftpdlib (MLSD)", "ftp", [&] { return std::make_unique<TPyftpdlibPeer>(); }, 1,
         1},
        {"ftps on vsftpd (LIST)", "ftps",
         [&] { return std::make_unique<TVsftpdPeer>(Certs.Trusted()); }, 60, 60},
        {"sftp on sshd", "sftp",
         [&] { return std::make_unique<TSshdPeer>(Keys.PrivateKey("first")); }, 1, 60},
    };
    // Ten days ago, at an odd second: recent enough that a long listing shows the time.
    const std::time_t serverTime = (std::time(nullptr) - 10 * 24 * 3600) / 60 * 60 + 37;
    const std::time_t folderTime = serverTime - 3 * 24 * 3600;
    Options.FtpCaFile = Certs.CaFile();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Reporter = std::make_shared<TRecordingReporter>();
        fs::remove(TTrustStore(dmUtils.AppCfgDir()).KnownHostsFile());
        const auto peer = c.Make();
        peer->AddFile("www/stare/clanek.txt", "starý článek\n");
        fs::create_directories(peer->Root() + "www/cache/prázdná");
        SetModificationTime(peer->Root() + "www/stare/clanek.txt", serverTime);
        SetModificationTime(peer->Root() + "www/cache/prázdná", folderTime);
        const std::string expected = Serve(*peer, c.Protocol);
        SetModificationTime(peer->Root() + "www/index.html", serverTime - 3600);
        TrustHostKey(Keys.PrivateKey("first"), peer->Port());
        const TZone zone("Europe/Prague");

        const std::string archive = RunBackup();
        ExpectSuccess(archive, expected, *peer);
        const std::time_t listed = serverTime / c.FilePrecision * c.FilePrecision;
        const std::time_t listedIndex = (serverTime - 3600) / c.FilePrecision * c.FilePrecision;
        const std::time_t listedFolder = folderTime / c.FolderPrecision * c.FolderPrecision;
        const auto zipfile = ZipfileTimes(archive);
        EXPECT_EQ(zipfile.at("stare/clanek.txt"), DosView(listed));
        EXPECT_EQ(zipfile.at("index.html"), DosView(listedIndex));
        EXPECT_EQ(zipfile.at("cache/prázdná/"), DosView(listedFolder));

        const TTempDir out;
        const TProcessRun unzip =
            TProcessRun::Run({"/usr/bin/unzip", "-q", archive, "-d", out.Path()}, {{"TZ", "UTC"}});
        ASSERT_EQ(unzip.ExitCode, 0) << unzip.Err;
        EXPECT_EQ(ModificationTime(out / "stare/clanek.txt"), listed);
        EXPECT_EQ(ModificationTime(out / "index.html"), listedIndex);
        EXPECT_TRUE(fs::is_directory(out / "cache/prázdná"));
        EXPECT_EQ(ModificationTime(out / "cache/prázdná"), listedFolder);
    }
}

namespace {

// Each entry's stored data (sha256 of the compressed bytes), CRC and method, by name.
std::map<std::string, std::string> EntryData(const std::string& archive) {
    const TProcessRun run = TProcessRun::Run(
        {"/usr/bin/python3", "-c",
         "import hashlib, struct, sys, zipfile\n"
         "z = zipfile.ZipFile(sys.argv[1]); f = open(sys.argv[1], 'rb')\n"
         "for i in z.infolist():\n"
         "    f.seek(i.header_offset); h = f.read(30)\n"
         "    n, e = struct.unpack('<HH', h[26:30]); f.seek(i.header_offset + 30 + n + e)\n"
         "    d = f.read(i.compress_size)\n"
         "    print(i.filename + '\\t%s %08x %d' % (hashlib.sha256(d).hexdigest(), i.CRC, "
         "i.compress_type))\n",
         archive});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    std::map<std::string, std::string> data;
    std::istringstream lines(run.Out);
    for (std::string line; std::getline(lines, line);) {
        const auto tab = line.find('\t');
        data[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return data;
}

// Flips one byte in the middle of an entry's stored data.
void DamageEntry(const std::string& archive, const std::string& name) {
    const TProcessRun run =
        TProcessRun::Run({"/usr/bin/python3", "-c",
                          "import struct, sys, zipfile\n"
                          "i = zipfile.ZipFile(sys.argv[1]).getinfo(sys.argv[2])\n"
                          "f = open(sys.argv[1], 'r+b'); f.seek(i.header_offset); h = f.read(30)\n"
                          "n, e = struct.unpack('<HH', h[26:30])\n"
                          "at = i.header_offset + 30 + n + e + i.compress_size // 2\n"
                          "f.seek(at); b = f.read(1); f.seek(at); f.write(bytes([b[0] ^ 0x5a]))\n",
                          archive, name});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
}

// Every file below folder gets the time t.
void SetTreeTime(const std::string& folder, std::time_t t) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        SetModificationTime(entry.path().string(), t);
    }
}

}  // namespace

// A second run copies every file the previous archive holds unchanged (same size, same
// listed time of a minute's precision or better) instead of downloading it; its archive is
// whole and its entries' data are the full run's byte for byte. Changed, new and deleted
// files, a new empty folder, a damaged entry of the base, a base that is gone and a listing
// that shows only a year each take the way a full run would.
TEST_F(SecureRunTest, LaterRunsCopyUnchangedFilesFromThePreviousArchive) {
    struct TCase {
        const char* Name;
        const char* Protocol;
        std::function<std::unique_ptr<TPeer>()> Make;
        bool YearOnlyReused;  // a file older than half a year has a time to the minute or better
    };
    const TCase cases[] = {
        {"ftp on pyftpdlib (MLSD)", "ftp", [&] { return std::make_unique<TPyftpdlibPeer>(); },
         true},
        {"ftps on vsftpd (LIST)", "ftps",
         [&] { return std::make_unique<TVsftpdPeer>(Certs.Trusted()); }, false},
        {"sftp on sshd", "sftp",
         [&] { return std::make_unique<TSshdPeer>(Keys.PrivateKey("first")); }, false},
    };
    const std::time_t old = (std::time(nullptr) - 10 * 24 * 3600) / 60 * 60 + 11;
    Options.FtpCaFile = Certs.CaFile();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto peer = c.Make();
        peer->AddFile("www/stare/clanek.txt", std::string(5000, 'a'));
        peer->AddFile("www/rocni.txt", "z loňska\n");
        // A link goes into every archive as a link; it is never downloaded nor copied.
        fs::create_symlink("rocni.txt", peer->Root() + "www/odkaz");
        Serve(*peer, c.Protocol);
        const std::string www = peer->Root() + "www/";
        const std::string shown = peer->RemoteDir("www/");
        SetTreeTime(www, old);
        SetModificationTime(www + "rocni.txt", old - 400 * 24 * 3600);
        TrustHostKey(Keys.PrivateKey("first"), peer->Port());
        const auto redump = [&] {
            peer->AddFile("www/db dumps/" + cDump, "CREATE TABLE t (a INT);\n");
        };
        const auto run = [&] {
            Reporter = std::make_shared<TRecordingReporter>();
            const std::string expected = Digest({"--dir", www});
            const std::string archive = RunBackup();
            ExpectSuccess(archive, expected, *peer);
            return archive;
        };
        const auto downloaded = [&](const std::string& file) {
            return CountLines("Stahuji " + shown + file) == 1 &&
                   CountLines("Převzato z předchozí zálohy: " + shown + file) == 0;
        };
        const auto reused = [&](const std::string& file) {
            return CountLines("Převzato z předchozí zálohy: " + shown + file) == 1 &&
                   CountLines("Stahuji " + shown + file) == 0;
        };

        const int readsBefore = peer->FileReads();
        const std::string full = run();
        EXPECT_TRUE(downloaded("stare/clanek.txt")) << Reporter->Log();
        const int readsFull = peer->FileReads() - readsBefore;
        EXPECT_GE(readsFull, 5);

        // Unchanged: only the dump (always new) and the year-only file travel; the server
        // serves no other file.
        redump();
        const int readsAfterFull = peer->FileReads();
        const std::string second = run();
        EXPECT_EQ(peer->FileReads() - readsAfterFull, c.YearOnlyReused ? 1 : 2);
        EXPECT_NE(second, full);
        EXPECT_TRUE(fs::exists(full));
        EXPECT_TRUE(reused("stare/clanek.txt")) << Reporter->Log();
        EXPECT_TRUE(reused("index.html"));
        EXPECT_TRUE(reused("img/logo.bin"));
        EXPECT_TRUE(downloaded("db dumps/" + cDump));
        EXPECT_EQ(c.YearOnlyReused ? reused("rocni.txt") : downloaded("rocni.txt"), true);
        EXPECT_EQ(Count(Reporter->Log(), "Stahuji "), c.YearOnlyReused ? 1 : 2) << Reporter->Log();
        EXPECT_EQ(EntryData(second), EntryData(full));

        // Changed at the same size, new, deleted, a new empty folder.
        redump();
        WriteFileBytes(www + "docs/read me now.txt", std::string(Content.size(), 'x'));
        SetModificationTime(www + "docs/read me now.txt", old + 3600);
        peer->AddFile("www/nove.txt", "nový\n");
        SetModificationTime(www + "nove.txt", old);
        fs::remove(www + "img/logo.bin");
        fs::create_directories(www + "prázdná/");
        const std::string third = run();
        EXPECT_TRUE(downloaded("docs/read me now.txt")) << Reporter->Log();
        EXPECT_TRUE(downloaded("nove.txt"));
        EXPECT_TRUE(reused("stare/clanek.txt"));
        EXPECT_EQ(ZipfileTimes(third).count("img/logo.bin"), 0u);
        EXPECT_EQ(ZipfileTimes(third).count("prázdná/"), 1u);

        // A base damaged in one entry's data: that file is downloaded, the rest copied.
        redump();
        DamageEntry(third, "stare/clanek.txt");
        const std::string fourth = run();
        EXPECT_TRUE(downloaded("stare/clanek.txt")) << Reporter->Log();
        EXPECT_TRUE(reused("index.html"));

        // The base renamed away: a full run.
        redump();
        fs::rename(fourth, fourth + ".kopie");
        run();
        EXPECT_TRUE(downloaded("stare/clanek.txt")) << Reporter->Log();
        EXPECT_EQ(Count(Reporter->Log(), "Převzato z předchozí zálohy: "), 0);
    }
}
