#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <sstream>

#include "backup/run/TFtpThread.h"
#include "backup/trust/TSshHostKey.h"
#include "backup/trust/TTrustStore.h"
#include "common/Texts.h"
#include "settings/SettingKeys.h"
#include "settings/TBase64.h"
#include "settings/TSettingsFile.h"
#include "support/TFtpTestServer.h"
#include "support/TFtpdTestServer.h"
#include "support/TProcessRun.h"
#include "support/TRecordingReporter.h"
#include "support/TSshdTestServer.h"
#include "support/TTempDir.h"
#include "support/TTestCertificates.h"
#include "support/TTestHostKeys.h"
#include "support/TTestUser.h"
#include "support/TVsftpdTestServer.h"
#include "support/TestFiles.h"

// One web site with everything that has cost files on the servers hostings run, backed up
// from each of them over each protocol they speak; every archive is compared with the site
// byte for byte, and whatever is not in it must have its own line.

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

namespace fs = std::filesystem;

// "<sha256> <size> <name>" lines of an archive or a folder tree (Python's zipfile).
std::string Digest(const std::vector<std::string>& what) {
    std::vector<std::string> argv = {"/usr/bin/python3", SourcePath("tests/servers/zip_digest.py")};
    argv.insert(argv.end(), what.begin(), what.end());
    const TProcessRun run = TProcessRun::Run(argv);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    return run.Out;
}

// A server of one kind, serving Root() to User().
class TPeer {
  public:
    virtual ~TPeer() = default;
    virtual std::string Root() const = 0;
    virtual void Start() = 0;
    virtual int Port() const = 0;
    virtual std::string User() const { return TTestUser::Name; }
    virtual std::string Password() const { return TTestUser::Password; }
    // The path the server knows a folder of Root() by.
    virtual std::string RemoteDir(const std::string& relative) const { return "/" + relative; }
    // Reads files as the test user, so that a file or folder of mode 000 is refused; a
    // server running as root reads them.
    virtual bool ReadsAsUser() const { return true; }
    // Caps a listing at 10,000 entries.
    virtual bool CapsListings() const { return false; }
    // Names the target of every link (ProFTPD's MLSD names none and its long listing leaves
    // out a link to its own folder, which is then asked for as a file and refused).
    virtual bool NamesEveryLinkTarget() const { return true; }
    // Refuses to serve names with quotes and backslashes (Pure-FTPd: "Prohibited file name").
    virtual bool RefusesOddNames() const { return false; }
    // What the server logged of this run, shown when a case fails.
    virtual std::string Log() const { return {}; }
};

class TPyftpdlibPeer : public TPeer {
  public:
    explicit TPyftpdlibPeer(std::optional<TTestCertificates::TServerCert> cert)
        : FCert(std::move(cert)) {}
    std::string Root() const override { return FServer.Root(); }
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
    bool ReadsAsUser() const override { return false; }

  private:
    std::optional<TTestCertificates::TServerCert> FCert;
    TFtpTestServer FServer;
};

class TVsftpdPeer : public TPeer {
  public:
    TVsftpdPeer(TTestCertificates::TServerCert cert, bool tls)
        : FCert(std::move(cert)), FTls(tls) {}
    std::string Root() const override { return FServer.Root(); }
    void Start() override { FServer.Start(FCert, FTls); }
    int Port() const override { return FServer.Port(); }
    // vsftpd serves the whole file system; the user starts in Root().
    std::string RemoteDir(const std::string& relative) const override {
        return FServer.Root() + relative;
    }

  private:
    TTestCertificates::TServerCert FCert;
    bool FTls;
    TVsftpdTestServer FServer;
};

class TFtpdPeer : public TPeer {
  public:
    TFtpdPeer(TFtpdTestServer::TKind kind, std::optional<TTestCertificates::TServerCert> cert)
        : FKind(kind), FCert(std::move(cert)), FServer(kind) {}
    std::string Root() const override { return FServer.Root(); }
    void Start() override { FServer.Start(FCert); }
    int Port() const override { return FServer.Port(); }
    bool CapsListings() const override { return FKind == TFtpdTestServer::TKind::PureFtpd; }
    bool NamesEveryLinkTarget() const override { return FKind != TFtpdTestServer::TKind::ProFtpd; }
    bool RefusesOddNames() const override { return FKind == TFtpdTestServer::TKind::PureFtpd; }
    std::string Log() const override { return FServer.Log(); }

  private:
    TFtpdTestServer::TKind FKind;
    std::optional<TTestCertificates::TServerCert> FCert;
    TFtpdTestServer FServer;
};

class TSshdPeer : public TPeer {
  public:
    explicit TSshdPeer(std::string hostKey) : FHostKey(std::move(hostKey)) {}
    std::string Root() const override { return FServer.Root(); }
    void Start() override { FServer.Start(FHostKey); }
    int Port() const override { return FServer.Port(); }
    std::string RemoteDir(const std::string& relative) const override {
        return FServer.RemotePath(relative);
    }

  private:
    std::string FHostKey;
    TSshdTestServer FServer;
};

// The site below "www/" and what a backup of it from a peer must and must not hold.
struct TSite {
    std::set<std::string> LeftOutFiles;    // relative to www/
    std::set<std::string> LeftOutFolders;  // relative to www/, with a trailing "/"
};

constexpr int cOverTheCap = 10001;
const std::string cOddName = "pipe|<angle> \"quoted\\back.txt";

TSite MakeSite(const TPeer& peer) {
    const std::string www = peer.Root() + "www/";
    const auto add = [&](const std::string& relative, const std::string& bytes) {
        WriteFileBytes(www + relative, bytes);
    };
    add("index.php", "<?php echo 'Pekařství';\n");
    add("sub/s.txt", std::string(70000, 's'));
    // Names Windows refuses, in a file and in a folder.
    add("we:ird*name?.txt", "colon star question");
    add(cOddName, "pipe angle quote backslash");
    add("odd:folder*/inner.txt", "inside an odd folder");
    // Links to a file, to a folder, into a loop and to nothing.
    fs::create_symlink("index.php", www + "link-file");
    fs::create_symlink("sub", www + "link-dir");
    fs::create_symlink(".", www + "loop");
    fs::create_symlink("nowhere", www + "dangling");
    // A folder of nothing but links that resolve to nothing (ProFTPD's MLSD leaves such
    // links out without a word): one to nothing, two pointing at each other, one whose name
    // holds the long listing's arrow and one out of the user's root (ProFTPD jails it).
    fs::create_directories(www + "only-links");
    fs::create_symlink("nothing here", www + "only-links/to nothing");
    fs::create_symlink("b", www + "only-links/a");
    fs::create_symlink("a", www + "only-links/b");
    fs::create_symlink("x", www + "only-links/arrow -> name");
    fs::create_symlink("/etc", www + "only-links/out of the root");
    // A file and a folder the server's user may not read (PHP often makes files 0600 for
    // itself).
    add("secret.txt", "not for the ftp user");
    add("closed/c.txt", "behind a closed door");
    TSite site;
    if (!peer.NamesEveryLinkTarget()) {
        site.LeftOutFiles.insert("loop");
    }
    if (peer.RefusesOddNames()) {
        site.LeftOutFiles.insert(cOddName);
    }
    if (peer.ReadsAsUser()) {
        site.LeftOutFiles.insert("secret.txt");
        site.LeftOutFolders.insert("closed/");
    }
    // Beyond Pure-FTPd's cap (its default): read in parts, archived whole.
    if (peer.CapsListings()) {
        for (int i = 0; i < cOverTheCap; ++i) {
            add("big/f" + std::to_string(i), "");
        }
    }
    return site;
}

// Closed once the server has handed the tree over to its user (the server's start does).
void CloseUnreadable(const TPeer& peer) {
    fs::permissions(peer.Root() + "www/secret.txt", fs::perms::none);
    fs::permissions(peer.Root() + "www/closed", fs::perms::none);
}

// The files of the site an archive must hold: every regular file and every link as a link
// (to a file, to a folder, into a loop or to nothing), minus what is left out.
std::string ExpectedDigest(const TPeer& peer, const TSite& site, const std::string& mirror) {
    const fs::path www = peer.Root() + "www";
    for (auto it = fs::recursive_directory_iterator(www); it != fs::end(it); ++it) {
        const std::string relative = it->path().lexically_relative(www).string();
        // A link into a loop has no status of its own to follow: its own comes first.
        const bool link = it->is_symlink();
        const bool folder = !link && it->is_directory();
        if (folder && site.LeftOutFolders.count(relative + "/") > 0) {
            it.disable_recursion_pending();
            continue;
        }
        if (folder || site.LeftOutFiles.count(relative) > 0) {
            continue;
        }
        fs::create_directories((fs::path(mirror) / relative).parent_path());
        if (link) {
            fs::copy_symlink(it->path(), fs::path(mirror) / relative);
        } else {
            fs::copy_file(it->path(), fs::path(mirror) / relative);
        }
    }
    return Digest({"--dir", mirror});
}

class PeersRunTest : public ::testing::Test {
  protected:
    PeersRunTest() {
        Options.Http.ReceiveTimeoutMs = 10000;
        Options.FtpReplySeconds = 20;
        Options.FtpDataStallSeconds = 20;
        Options.FtpCaFile = Certs.CaFile();
        Options.FtpRetryDelay = std::chrono::milliseconds(50);
    }

    void Set(const char* key, const std::string& value) const {
        TSettingsFile(Utils.AppCfgFile()).WriteString(SettingKeys::Section, key, value);
    }

    void Configure(const TPeer& peer, const std::string& protocol) const {
        using namespace SettingKeys;
        Set(FtpAddress, "127.0.0.1:" + std::to_string(peer.Port()));
        Set(FtpUserName, peer.User());
        Set(FtpPassword, Utils.ToFish(peer.Password()));
        Set(FtpDir, peer.RemoteDir("www/"));
        Set(FtpProtocol, protocol);
        Set(FtpConnections, "4");
        // As many attempts as a user's run has: ProFTPD over TLS, on a loaded machine,
        // refuses a passive data connection or two in a row now and then.
        Set(Retries, "5");
    }

    void TrustHostKey(const std::string& privateKey, int port) const {
        std::istringstream pub(ReadFileBytes(privateKey + ".pub"));
        std::string type;
        std::string blob;
        pub >> type >> blob;
        TServerIdentity key = TSshHostKey::FromBlob(TBase64::DecodeLenient(blob));
        key.Host = "127.0.0.1";
        key.Port = port;
        TTrustStore(Utils.AppCfgDir()).Trust(key);
    }

    TTestCertificates Certs;
    TTestHostKeys Keys;
    TTempDir Profile;
    TdmUtils Utils{Profile / "config", Profile / "Dokumenty/Murno"};
    TRegionalSettings Regional;
    TWorkerOptions Options;
};

}  // namespace

TEST_F(PeersRunTest, EveryServerAndProtocolArchivesTheSiteByteForByteAndNamesWhatIsLeftOut) {
    using TKind = TFtpdTestServer::TKind;
    struct TCase {
        const char* Name;
        const char* Protocol;
        std::function<std::unique_ptr<TPeer>()> Make;
    };
    const TCase cases[] = {
        {"pyftpdlib, ftp", "ftp", [] { return std::make_unique<TPyftpdlibPeer>(std::nullopt); }},
        {"pyftpdlib, ftps", "ftps",
         [&] { return std::make_unique<TPyftpdlibPeer>(Certs.Trusted()); }},
        {"vsftpd, ftp", "ftp",
         [&] { return std::make_unique<TVsftpdPeer>(Certs.Trusted(), false); }},
        {"vsftpd, ftps", "ftps",
         [&] { return std::make_unique<TVsftpdPeer>(Certs.Trusted(), true); }},
        {"ProFTPD, ftp", "ftp",
         [] { return std::make_unique<TFtpdPeer>(TKind::ProFtpd, std::nullopt); }},
        {"ProFTPD, ftps", "ftps",
         [&] { return std::make_unique<TFtpdPeer>(TKind::ProFtpd, Certs.Trusted()); }},
        {"Pure-FTPd, ftp", "ftp",
         [] { return std::make_unique<TFtpdPeer>(TKind::PureFtpd, std::nullopt); }},
        {"Pure-FTPd, ftps", "ftps",
         [&] { return std::make_unique<TFtpdPeer>(TKind::PureFtpd, Certs.Trusted()); }},
        {"sshd, sftp", "sftp",
         [&] { return std::make_unique<TSshdPeer>(Keys.PrivateKey("first")); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto peer = c.Make();
        const TSite site = MakeSite(*peer);
        TTempDir mirror;
        const std::string expected = ExpectedDigest(*peer, site, mirror.Path());
        peer->Start();
        CloseUnreadable(*peer);
        Configure(*peer, c.Protocol);
        if (std::string(c.Protocol) == "sftp") {
            TrustHostKey(Keys.PrivateKey("first"), peer->Port());
        }
        const auto reporter = std::make_shared<TRecordingReporter>();
        const TRunResult result = TFtpThread::Run(Utils, reporter, Regional, Options);
        const std::string log = reporter->Log();

        ASSERT_FALSE(result.ArchivePath.empty()) << log << "\nThe server logged:\n" << peer->Log();
        EXPECT_EQ(Digest({result.ArchivePath}), expected) << log;
        // Each file and folder left out has its own line, naming it as the server does.
        const std::string www = peer->RemoteDir("www/");
        const auto lines = reporter->Lines();
        for (const std::string& file : site.LeftOutFiles) {
            const std::string start = "Soubor " + www + file + " se nepodařilo stáhnout: ";
            EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                    [&](const std::string& line) {
                                        return line.rfind(start, 0) == 0 &&
                                               line.size() > start.size();
                                    }),
                      1)
                << file << "\n"
                << log;
        }
        for (const std::string& folder : site.LeftOutFolders) {
            const std::string start = "Obsah složky " + www + folder + " se nepodařilo načíst: ";
            EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                    [&](const std::string& line) {
                                        return line.rfind(start, 0) == 0 &&
                                               line.size() > start.size();
                                    }),
                      1)
                << folder << "\n"
                << log;
        }
        const int files = static_cast<int>(site.LeftOutFiles.size());
        const int folders = static_cast<int>(site.LeftOutFolders.size());
        EXPECT_EQ(result.LeftOutFiles, files);
        EXPECT_EQ(result.UnreadableFolders, folders);
        if (files + folders > 0) {
            EXPECT_THAT(lines, Contains(Texts::Backup::BackupIncomplete(folders, files))) << log;
        } else {
            EXPECT_THAT(lines, Not(Contains(HasSubstr("Záloha není úplná")))) << log;
        }
        EXPECT_EQ(log.find("Kritická chyba"), std::string::npos) << log;
    }
}
