#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>

#include "backup/base/TCancel.h"
#include "backup/trust/TCertificateReader.h"
#include "backup/run/TFtpThread.h"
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

std::string AllBytes() {
    std::string bytes;
    for (int round = 0; round < 40; ++round) {
        for (int b = 0; b < 256; ++b) {
            bytes += static_cast<char>(b);
        }
    }
    return bytes;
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

  private:
    TTestCertificates::TServerCert FCert;
    bool FTlsRequired;
    TVsftpdTestServer FServer;
};

// pyftpdlib; without a certificate it speaks plain FTP only.
class TPyftpdlibPeer : public TPeer {
  public:
    explicit TPyftpdlibPeer(std::optional<TTestCertificates::TServerCert> cert = std::nullopt)
        : FCert(std::move(cert)) {}
    void AddFile(const std::string& relative, const std::string& bytes) override {
        FServer.AddFile(relative, bytes);
    }
    void Start() override {
        if (FCert) {
            FServer.Start(
                {"--tls-cert", FCert->CertFile, "--tls-key", FCert->KeyFile, "--tls-required"});
        } else {
            FServer.Start();
        }
    }
    int Port() const override { return FServer.Port(); }
    std::string User() const override { return TFtpTestServer::User; }
    std::string Password() const override { return TFtpTestServer::Password; }
    std::string Root() const override { return FServer.Root(); }
    int Logins() const override { return static_cast<int>(FServer.Commands({"PASS"}).size()); }

  private:
    std::optional<TTestCertificates::TServerCert> FCert;
    TFtpTestServer FServer;
};

class TSshdPeer : public TPeer {
  public:
    explicit TSshdPeer(std::string hostKey) : FHostKey(std::move(hostKey)) {}
    void AddFile(const std::string& relative, const std::string& bytes) override {
        FServer.AddFile(relative, bytes);
    }
    void Start() override { FServer.Start(FHostKey); }
    int Port() const override { return FServer.Port(); }
    std::string User() const override { return TTestUser::Name; }
    std::string Password() const override { return TTestUser::Password; }
    std::string Root() const override { return FServer.Root(); }
    std::string RemoteDir(const std::string& relative) const override {
        return FServer.RemotePath(relative);
    }
    int Logins() const override { return Count(FServer.Log(), "Accepted password for "); }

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
        peer.AddFile("www/img/logo.bin", AllBytes());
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
        TFtpThread worker(dmUtils, Reporter, rs, Options);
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
    void ToMainThread(const std::string& message) override {
        TRecordingReporter::ToMainThread(message);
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
        TFtpThread worker(dmUtils, reporter, rs, Options, cancel);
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
