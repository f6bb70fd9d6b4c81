#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "backup/trust/TCertificateReader.h"
#include "backup/trust/TSshHostKey.h"
#include "backup/trust/TTrustStore.h"
#include "settings/SettingKeys.h"
#include "settings/TBase64.h"
#include "settings/TSettingsFile.h"
#include "settings/TdmUtils.h"
#include "support/TFtpTestServer.h"
#include "support/TProcessRun.h"
#include "support/TSshdTestServer.h"
#include "support/TTempDir.h"
#include "support/TTestCertificates.h"
#include "support/TTestHostKeys.h"
#include "support/TTestUser.h"
#include "support/TestFiles.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

namespace fs = std::filesystem;

const std::string cContent = "trust test content 4411\n";

// One site profile ("--config DIR") on a throwaway home folder.
class TTrustProfile {
  public:
    // A blank and a quote, as a folder in "Dokumenty/Jana's sites" may have.
    std::string CfgDir() const { return FRoot / "site config's/"; }

    void Configure(const std::string& protocol, int port, const std::string& user,
                   const std::string& password, const std::string& ftpDir) const {
        const TdmUtils dmUtils(CfgDir(), FRoot / "data");
        TSettingsFile ini(dmUtils.AppCfgFile());
        using namespace SettingKeys;
        ini.WriteString(Section, FtpAddress, "127.0.0.1:" + std::to_string(port));
        ini.WriteString(Section, FtpUserName, user);
        ini.WriteString(Section, FtpPassword, dmUtils.ToFish(password));
        ini.WriteString(Section, FtpDir, ftpDir);
        ini.WriteString(Section, FtpProtocol, protocol);
    }

    void SetPassword(const std::string& password) const {
        const TdmUtils dmUtils(CfgDir(), FRoot / "data");
        TSettingsFile(dmUtils.AppCfgFile())
            .WriteString(SettingKeys::Section, SettingKeys::FtpPassword, dmUtils.ToFish(password));
    }

    std::string Home() const { return FRoot / "home"; }

    TProcessRun Run(const std::vector<std::string>& args, const std::string& input = "") const {
        std::vector<std::string> argv = {MURNO_BACKUP_EXE, "--config", CfgDir()};
        argv.insert(argv.end(), args.begin(), args.end());
        return TProcessRun::Run(argv,
                                {{"HOME", FRoot / "home"},
                                 {"XDG_CONFIG_HOME", FRoot / "home/.config"},
                                 {"XDG_DOCUMENTS_DIR", ""}},
                                input);
    }

    // Both trust files as they are now.
    std::string TrustFiles() const {
        const TTrustStore store(CfgDir());
        std::string all;
        for (const std::string& file : {store.PinFile(), store.KnownHostsFile()}) {
            all += fs::exists(file) ? ReadFileBytes(file) : "(none)";
            all += "\n--\n";
        }
        return all;
    }

  private:
    TTempDir FRoot;
};

// The fingerprint with its last character one step on: the same digest bits as far as they
// go, but a text no server presents (a 32-byte digest leaves the last character's low
// bits zero).
std::string WithStrayBits(std::string fingerprint) {
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    fingerprint.back() = alphabet[alphabet.find(fingerprint.back()) + 1];
    return fingerprint;
}

// A server whose identity nobody vouches for: FTPS with a self-signed certificate, or SFTP
// with a host key not in known_hosts.
struct TPeer {
    std::string Protocol;
    std::string Fingerprint;
    std::string OtherFingerprint;  // a well-formed one the server does not present
    std::string TrustFile;         // the file that trusting it writes
    std::function<void(const TTrustProfile&)> Configure;
};

class TrustServerCliTest : public ::testing::Test {
  protected:
    TrustServerCliTest() {
        Ftps.AddFile("www/a.txt", cContent);
        Ftps.Start({"--tls-cert", Certs.Stranger().CertFile, "--tls-key", Certs.Stranger().KeyFile,
                    "--tls-required"});
        Sftp.AddFile("www/a.txt", cContent);
        Sftp.Start(Keys.PrivateKey("first"));
    }

    std::vector<TPeer> Peers() const {
        const std::string certificate =
            TCertificateReader::FromPem(ReadFileBytes(Certs.Stranger().CertFile)).Fingerprint;
        return {
            {"ftps", certificate, Keys.Fingerprint("first"), "trusted-servers.txt",
             [this](const TTrustProfile& profile) {
                 profile.Configure("ftps", Ftps.Port(), TFtpTestServer::User,
                                   TFtpTestServer::Password, "/www/");
             }},
            {"sftp", Keys.Fingerprint("first"), certificate, "known_hosts",
             [this](const TTrustProfile& profile) {
                 profile.Configure("sftp", Sftp.Port(), TTestUser::Name, TTestUser::Password,
                                   Sftp.RemotePath("www/"));
             }},
        };
    }

    TTestCertificates Certs;
    TTestHostKeys Keys;
    TFtpTestServer Ftps;
    TSshdTestServer Sftp;
};

}  // namespace

// An unattended run cannot ask: it fails with exit 1 and names the command that can.
TEST_F(TrustServerCliTest, UnattendedRunAgainstAnUntrustedServerNamesTheTrustCommand) {
    for (const TPeer& peer : Peers()) {
        SCOPED_TRACE(peer.Protocol);
        const TTrustProfile profile;
        peer.Configure(profile);
        const TProcessRun run = profile.Run({});
        EXPECT_EQ(run.ExitCode, 1) << run.Out << run.Err;
        EXPECT_THAT(run.Err, HasSubstr("Kritická chyba: Server 127.0.0.1:"));
        EXPECT_THAT(run.Err, HasSubstr("(otisk " + peer.Fingerprint + ")"));
        const std::string lead = "Identitu serveru zobrazí a důvěru uloží příkaz: ";
        const size_t at = run.Err.find(lead);
        ASSERT_NE(at, std::string::npos) << run.Err;
        const std::string command =
            run.Err.substr(at + lead.size(), run.Err.find('\n', at) - at - lead.size());
        EXPECT_THAT(command, testing::StartsWith("murno-backup --trust-server --config '/"));
        EXPECT_EQ(profile.TrustFiles(), "(none)\n--\n(none)\n--\n");
        // Pasted into a shell as it is, from another folder, the command trusts the server.
        const std::string exe = MURNO_BACKUP_EXE;
        const TProcessRun pasted =
            TProcessRun::Run({"/bin/sh", "-c", "cd / && " + command},
                             {{"PATH", exe.substr(0, exe.rfind('/')) + ":/usr/bin:/bin"},
                              {"HOME", profile.Home()},
                              {"XDG_CONFIG_HOME", profile.Home() + "/.config"},
                              {"XDG_DOCUMENTS_DIR", ""}},
                             "ano\n");
        EXPECT_EQ(pasted.ExitCode, 0) << pasted.Out << pasted.Err;
        EXPECT_NE(profile.TrustFiles(), "(none)\n--\n(none)\n--\n");
    }
}

// --trust-server shows the identity and asks; only "ano" or "a" trusts, and then the
// backup runs.
TEST_F(TrustServerCliTest, TrustServerAsksAndStoresOnlyOnYes) {
    struct TCase {
        const char* Input;
        bool Stored;
    };
    const TCase cases[] = {{"ano\n", true}, {"a\n", true}, {" ANO \r\n", true}, {"ne\n", false},
                           {"\n", false},   {"", false},   {"anoo\n", false}};
    for (const TPeer& peer : Peers()) {
        for (const TCase& c : cases) {
            SCOPED_TRACE(peer.Protocol + " answer \"" + c.Input + "\"");
            const TTrustProfile profile;
            peer.Configure(profile);
            const TProcessRun trust = profile.Run({"--trust-server"}, c.Input);
            EXPECT_THAT(trust.Out, HasSubstr("Otisk klíče: " + peer.Fingerprint + "\n"));
            EXPECT_THAT(trust.Out, HasSubstr("Důvěřovat tomuto serveru natrvalo? (ano/ne): "));
            EXPECT_THAT(trust.Out, HasSubstr(peer.Protocol == "ftps" ? "Certifikát pro: "
                                                                     : "Typ klíče: ssh-ed25519"));
            const TProcessRun backup = profile.Run({});
            if (c.Stored) {
                EXPECT_EQ(trust.ExitCode, 0) << trust.Out << trust.Err;
                EXPECT_THAT(trust.Out, HasSubstr("Důvěra k serveru byla uložena."));
                EXPECT_THAT(ReadFileBytes(profile.CfgDir() + peer.TrustFile),
                            HasSubstr(peer.Protocol == "ftps" ? peer.Fingerprint : "ssh-ed25519"));
                EXPECT_EQ(backup.ExitCode, 0) << backup.Out << backup.Err;
                // Asked again, it is known.
                const TProcessRun again = profile.Run({"--trust-server"});
                EXPECT_EQ(again.ExitCode, 0);
                EXPECT_THAT(again.Out, HasSubstr("Tomuto serveru už důvěřujete."));
            } else {
                EXPECT_EQ(trust.ExitCode, 1) << trust.Out << trust.Err;
                EXPECT_THAT(trust.Out, HasSubstr("Nic nebylo uloženo."));
                EXPECT_EQ(profile.TrustFiles(), "(none)\n--\n(none)\n--\n");
                EXPECT_EQ(backup.ExitCode, 1);
            }
        }
    }
}

// For scripts: the fingerprint given must be the one the server presents.
TEST_F(TrustServerCliTest, TrustServerWithAFingerprintStoresOnlyAMatch) {
    for (const TPeer& peer : Peers()) {
        struct TCase {
            std::string Fingerprint;
            int Exit;
            const char* Said;
        };
        const TCase cases[] = {
            {peer.Fingerprint, 0, "Důvěra k serveru byla uložena."},
            // As `openssl ... | base64` prints it.
            {peer.Fingerprint + "=", 0, "Důvěra k serveru byla uložena."},
            {peer.OtherFingerprint, 1, "Server předložil otisk "},
            {WithStrayBits(peer.Fingerprint), 1, "Server předložil otisk "},
            {"SHA256:kratky", 2, "Otisk klíče musí mít tvar SHA256: a 43 znaků Base64."},
            {"", 2, "Otisk klíče musí mít tvar SHA256: a 43 znaků Base64."},
        };
        for (const TCase& c : cases) {
            SCOPED_TRACE(peer.Protocol + " " + c.Fingerprint);
            const TTrustProfile profile;
            peer.Configure(profile);
            const TProcessRun trust = profile.Run({"--trust-server=" + c.Fingerprint});
            EXPECT_EQ(trust.ExitCode, c.Exit) << trust.Out << trust.Err;
            EXPECT_THAT(trust.Out + trust.Err, HasSubstr(c.Said));
            const TProcessRun backup = profile.Run({"--quiet"});
            if (c.Exit == 0) {
                EXPECT_EQ(backup.ExitCode, 0) << backup.Err;
            } else {
                EXPECT_EQ(profile.TrustFiles(), "(none)\n--\n(none)\n--\n");
                EXPECT_EQ(backup.ExitCode, 1);
            }
        }
    }
}

// A server whose SSH key is now of another type gets the changed-key warning, not a failed
// handshake; --trust-server shows it, and once trusted the next run goes in.
TEST_F(TrustServerCliTest, SftpKeyOfAnotherTypeIsWarnedAboutAndCanBeTrustedAgain) {
    const TTrustProfile profile;
    Peers()[1].Configure(profile);
    std::istringstream pub(ReadFileBytes(Keys.PrivateKey("ecdsa") + ".pub"));
    std::string type;
    std::string blob;
    pub >> type >> blob;
    TServerIdentity earlier = TSshHostKey::FromBlob(TBase64::DecodeLenient(blob));
    earlier.Host = "127.0.0.1";
    earlier.Port = Sftp.Port();
    TTrustStore(profile.CfgDir()).Trust(earlier);
    const std::string warning = "VAROVÁNÍ: Server 127.0.0.1:" + std::to_string(Sftp.Port()) +
                                " předložil jiný klíč, než kterému jste dříve důvěřovali (nyní " +
                                Keys.Fingerprint("first") + ", dříve " + Keys.Fingerprint("ecdsa") +
                                ").";

    const TProcessRun refused = profile.Run({"--quiet"});
    EXPECT_EQ(refused.ExitCode, 1) << refused.Err;
    EXPECT_THAT(refused.Err, HasSubstr("Kritická chyba: " + warning));

    const TProcessRun trust = profile.Run({"--trust-server"}, "ano\n");
    EXPECT_EQ(trust.ExitCode, 0) << trust.Out << trust.Err;
    EXPECT_THAT(trust.Out, HasSubstr(warning));
    EXPECT_THAT(
        trust.Out,
        HasSubstr("Typ klíče: ssh-ed25519\nOtisk klíče: " + Keys.Fingerprint("first") + "\n"));
    EXPECT_THAT(ReadFileBytes(profile.CfgDir() + "known_hosts"),
                Not(HasSubstr("ecdsa-sha2-nistp256")));
    const TProcessRun backup = profile.Run({"--quiet"});
    EXPECT_EQ(backup.ExitCode, 0) << backup.Err;
}

// A refused login is explained with a hint where to look, on each protocol in its own
// words (libssh2 says "Authentication failure").
TEST_F(TrustServerCliTest, WrongPasswordIsExplainedOnEveryProtocol) {
    for (const TPeer& peer : Peers()) {
        SCOPED_TRACE(peer.Protocol);
        const TTrustProfile profile;
        peer.Configure(profile);
        ASSERT_EQ(profile.Run({"--trust-server=" + peer.Fingerprint}).ExitCode, 0);
        profile.SetPassword("spatne-heslo");
        const TProcessRun run = profile.Run({"--quiet"});
        EXPECT_EQ(run.ExitCode, 1) << run.Out << run.Err;
        EXPECT_EQ(run.Out, "");
        EXPECT_THAT(run.Err, HasSubstr(" — FTP server odmítl přihlášení: zkontrolujte heslo FTP v "
                                       "Nastavení a také jméno uživatele FTP."));
        EXPECT_THAT(run.Out + run.Err, Not(HasSubstr("spatne-heslo")));
    }
}

// auto on a server without TLS: the run works in clear text and its log says so, on the
// output only (a standing fact of the hosting is no failure for cron to mail); with ftp
// chosen on purpose nothing is said.
TEST(PlainTextCliTest, AutoOnAPlainServerWarnsInTheLogOnly) {
    TFtpTestServer plain;
    plain.AddFile("www/a.txt", cContent);
    plain.Start();
    const std::string warning =
        "Upozornění: server nenabízí šifrování, heslo FTP i soubory se přenášejí nešifrovaně.";
    for (const char* protocol : {"auto", "ftp"}) {
        SCOPED_TRACE(protocol);
        const TTrustProfile profile;
        profile.Configure(protocol, plain.Port(), TFtpTestServer::User, TFtpTestServer::Password,
                          "/www/");
        const TProcessRun run = profile.Run({});
        EXPECT_EQ(run.ExitCode, 0) << run.Out << run.Err;
        EXPECT_EQ(run.Out.find(warning) != std::string::npos, std::string(protocol) == "auto")
            << run.Out;
        EXPECT_EQ(run.Err, "");
    }
}
