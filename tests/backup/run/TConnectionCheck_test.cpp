/*
 * Tests TConnectionCheck against local FTP, HTTP, FTPS and SSH test servers. The fixture serves a
 * small web folder over FTP and points the script address at an HTTP test path that answers 403
 * with no page, as a dump script does when asked without its password. Each Run is expected to
 * return three lines in a fixed order: FTP login, web folder, then script probe. The tests check
 * each line's Ok flag and Czech text, that the FTP password stays out of the lines, that the probe
 * drops query and fragment, and that time limits and cancellation end the check. The trust test
 * shows an untrusted FTPS or SFTP server stopping the check with EUntrustedServer before login,
 * and the check passing once TServerTrust has recorded that identity.
 */
#include "backup/run/TConnectionCheck.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "backup/base/ECancelled.h"
#include "backup/run/TServerTrust.h"
#include "backup/trust/EUntrustedServer.h"
#include "support/TFtpTestServer.h"
#include "support/THttpTestServer.h"
#include "support/TSampleHosting.h"
#include "support/TServerProcess.h"
#include "support/TSshdTestServer.h"
#include "support/TTempDir.h"
#include "support/TTestCertificates.h"
#include "support/TTestHostKeys.h"
#include "support/TTestUser.h"

namespace {

using testing::HasSubstr;
using testing::Not;
using TClock = std::chrono::steady_clock;

// Expected hint texts, matched as substrings or line endings, so they must equal the check's own
// strings byte for byte, diacritics and the final full stop included.
const std::string cHintLogin =
    "FTP server odmítl přihlášení: zkontrolujte heslo FTP v Nastavení a také jméno uživatele "
    "FTP.";
const std::string cHintRefused =
    "Server odmítl spojení: zkontrolujte adresu a port serveru v Nastavení a zda server běží.";
const std::string cHintTimeout =
    "Server neodpověděl včas: zkontrolujte adresu serveru v Nastavení, připojení k internetu a "
    "firewall.";
// Ending of every OK script line: the check only probes the script and states that no database
// dump runs.
const std::string cScriptOkTail = " odpovídá (záloha databáze se při zkoušce nespouští)";

class TConnectionCheckTest : public testing::Test {
  protected:
    // Files are added before Start, so the server lists them from its first reply.
    void SetUp() override {
        Ftp.AddFile("www/index.html", "<p>web</p>");
        Ftp.AddFile("www/css/site.css", "p{}");
        Ftp.Start();
        Settings.FtpAddress = Ftp.Address();
        Settings.FtpUserName = TFtpTestServer::User;
        Settings.FtpPassword = TFtpTestServer::Password;
        Settings.FtpDir = "/www/";
        // What the dump script answers when asked without its password.
        Settings.BackupScript = Http.Origin() + "/status/403";
        Settings.BackupPassword = "db-Secret-7";
        // The short receive timeout keeps the /silent script case in ScriptAnswersOrNot under a
        // second.
        Options.Http.ReceiveTimeoutMs = 800;
    }

    // A fresh TConnectionCheck per call, so a test may change Settings or Options between runs.
    std::vector<TCheckLine> Run() { return TConnectionCheck(Options).Run(Settings); }

    TFtpTestServer Ftp;
    THttpTestServer Http;
    TRunSettings Settings;
    TConnectionCheckOptions Options;
};

TEST_F(TConnectionCheckTest, GoodSettingsGiveThreeOkLines) {
    const auto lines = Run();
    ASSERT_EQ(lines.size(), 3u);
    // Exact texts pin the whole line format; the item count must match what the server lists for
    // /www/ after SetUp.
    EXPECT_EQ(lines[0].Text, "Přihlášení k FTP serveru " + Ftp.Address() + ": v pořádku");
    EXPECT_EQ(lines[1].Text, "Adresář s webem /www/: v pořádku (položek: 2)");
    EXPECT_EQ(lines[2].Text, "Script " + Http.Origin() + "/status/403" + cScriptOkTail);
    for (const auto& line : lines) {
        EXPECT_TRUE(line.Ok) << line.Text;
    }
    // Nothing is fetched or removed on the FTP server; the session ends with QUIT.
    EXPECT_TRUE(Ftp.Commands({"RETR", "DELE", "STOR"}).empty());
    // A QUIT command shows the check closed the FTP session instead of dropping the connection.
    EXPECT_FALSE(Ftp.Commands({"QUIT"}).empty());
}

// Only the password and folder change per case; the script still points at /status/403, so the
// third line stays OK in both.
TEST_F(TConnectionCheckTest, FailuresAreExplained) {
    const std::string cHintFolder = "Zkontrolujte adresář s webem na FTP v Nastavení.";
    const struct {
        const char* Name;
        std::string Password;
        std::string Folder;
        std::vector<bool> Ok;
        std::vector<std::string> Parts;  // one per line
        size_t HintLine;
        std::string Hint;  // how the failing line ends
    } cases[] = {
        {"wrong password",
         "wrong",
         "/www/",
         {false, false, true},
         {"Přihlášení k FTP serveru " + Ftp.Address() + " se nezdařilo: ",
          "Adresář s webem /www/: nelze ověřit bez přihlášení", cScriptOkTail},
         0,
         " — " + cHintLogin},
        {"missing folder",
         TFtpTestServer::Password,
         "/neni/",
         {true, false, true},
         {": v pořádku", "Adresář s webem /neni/ nelze otevřít: ", cScriptOkTail},
         1,
         " — " + cHintFolder},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Settings.FtpPassword = c.Password;
        Settings.FtpDir = c.Folder;
        const auto lines = Run();
        ASSERT_EQ(lines.size(), 3u);
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].Ok, c.Ok[i]) << lines[i].Text;
            EXPECT_THAT(lines[i].Text, HasSubstr(c.Parts[i]));
            // Checked on every line, failed ones included, so an error text never echoes the FTP
            // password.
            EXPECT_THAT(lines[i].Text, Not(HasSubstr(TFtpTestServer::Password)));
        }
        EXPECT_THAT(lines[c.HintLine].Text, testing::EndsWith(c.Hint));
    }
}

// FreePort gives a port with nothing listening on it, so that case expects a refused connection
// rather than a timeout.
TEST_F(TConnectionCheckTest, ScriptAnswersOrNot) {
    const int closedPort = TServerProcess::FreePort();
    const struct {
        std::string Script;
        bool Ok;
        std::string Part;
    } cases[] = {
        {Http.Origin() + "/body/" + THttpTestServer::Hex("db-20260101.sql"), true, cScriptOkTail},
        {Http.Origin() + "/huge/100000", true, cScriptOkTail},
        {Http.Origin() + "/silent", false, cHintTimeout},
        {"http://127.0.0.1:" + std::to_string(closedPort) + "/z.php", false, cHintRefused},
        {"", true, "Adresa scriptu není zadaná: databáze se zálohovat nebude"},
        {Http.Origin() + "/status/404", false,
         ": Skript odpověděl 404 Not Found: zkontrolujte adresu skriptu."},
        {Http.Origin() + "/page/404", false,
         ": Skript odpověděl 404 Not Found: zkontrolujte adresu skriptu."},
        // A web server's refusal has a page; the script's own has none.
        {Http.Origin() + "/page/403", false,
         ": Skript odpověděl 403 Forbidden: zkontrolujte adresu skriptu."},
        {Http.Origin() + "/status/401", false,
         ": Skript odpověděl 401 Unauthorized: zkontrolujte adresu skriptu."},
        {Http.Origin() + "/status/500", false,
         ": Skript odpověděl 500 Internal Server Error: skript na serveru selhal"},
        {Http.Origin() + "/status/204", true, cScriptOkTail},
    };
    // Only the third line is asserted; the FTP lines come from the fixture's good settings.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Script);
        Settings.BackupScript = c.Script;
        const auto lines = Run();
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[2].Ok, c.Ok) << lines[2].Text;
        EXPECT_THAT(lines[2].Text, HasSubstr(c.Part));
    }
}

TEST_F(TConnectionCheckTest, ScriptIsNeverAskedForADump) {
    // Even an address that carries the dump request's own query loses it.
    Settings.BackupScript = Http.Origin() + "/echo?zal=db-Secret-7#x";
    const auto lines = Run();
    EXPECT_EQ(lines[2].Text, "Script " + Http.Origin() + "/echo" + cScriptOkTail);
    const std::string requests = Http.Requests();
    // "HTTP/1." accepts either minor version of the request line.
    EXPECT_THAT(requests, HasSubstr("GET /echo HTTP/1."));
    EXPECT_THAT(requests, Not(HasSubstr("zal")));
    EXPECT_THAT(requests, Not(HasSubstr("db-Secret-7")));
}

// The server stalls its reply to PASS, so only the 1-second total limit can end the FTP part; the
// 30-second reply limit would not, and 5 seconds leaves slack for the rest.
TEST_F(TConnectionCheckTest, BoundedInTime) {
    TFtpTestServer silent;
    silent.AddFolder("www");
    silent.Start({"--stall-reply", "PASS"});
    Settings.FtpAddress = silent.Address();
    // Per-reply limit deliberately longer than the total, to show the total wins.
    Options.FtpReplySeconds = 30;
    Options.FtpTotalSeconds = 1;
    const auto started = TClock::now();
    const auto lines = Run();
    EXPECT_LT(TClock::now() - started, std::chrono::seconds(5));
    EXPECT_FALSE(lines[0].Ok);
    EXPECT_THAT(lines[0].Text, HasSubstr(cHintTimeout));
}

TEST_F(TConnectionCheckTest, CancelEndsTheCheck) {
    TFtpTestServer silent;
    silent.AddFolder("www");
    silent.Start({"--stall-reply", "PASS"});
    Settings.FtpAddress = silent.Address();
    // Cancellation is requested from another thread after 300 ms, while the check waits on the
    // stalled PASS reply.
    auto cancel = std::make_shared<TCancel>();
    std::thread asker([cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        cancel->Request();
    });
    const auto started = TClock::now();
    // A cancelled check throws ECancelled instead of returning lines.
    EXPECT_THROW(TConnectionCheck(Options, cancel).Run(Settings), ECancelled);
    EXPECT_LT(TClock::now() - started, std::chrono::seconds(3));
    // Joined after the assertions so the thread never outlives the test.
    asker.join();
}

// Runs against the sample hosting with its real script password set, yet the probe must not send
// it.
TEST(TConnectionCheckHosting, TheSampleHostingPassesWithoutADump) {
    TSampleHosting hosting;
    TRunSettings settings;
    settings.FtpAddress = hosting.FtpAddress();
    settings.FtpUserName = TSampleHosting::cFtpUser;
    settings.FtpPassword = TSampleHosting::cFtpPassword;
    settings.FtpDir = TSampleHosting::cFtpDir;
    settings.BackupScript = hosting.ScriptUrl();
    settings.BackupPassword = TSampleHosting::cScriptPassword;
    settings.DbBackupDir = TSampleHosting::cDumpDir;
    const auto lines = TConnectionCheck().Run(settings);
    ASSERT_EQ(lines.size(), 3u);
    for (const auto& line : lines) {
        EXPECT_TRUE(line.Ok) << line.Text;
    }
    // The script refused the request without its password: no dump was written.
    EXPECT_TRUE(hosting.WrittenDumps().empty());
    // Both the dumps the script wrote and those stored in the dump folder must stay empty.
    EXPECT_TRUE(hosting.Dumps().empty());
}

// ScriptProbeUrl is static, so no server is needed here.
TEST(TConnectionCheckProbe, QueryAndFragmentAreDropped) {
    const struct {
        const char* Typed;
        const char* Probe;
    } cases[] = {
        {"https://example.cz/murno-dump.php", "https://example.cz/murno-dump.php"},
        {"https://example.cz/z.php?zal=x", "https://example.cz/z.php"},
        {"https://example.cz/z.php#?zal=x", "https://example.cz/z.php"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TConnectionCheck::ScriptProbeUrl(c.Typed), c.Probe) << c.Typed;
    }
}

// An FTPS or SFTP server not trusted yet: the check stops at the server's identity, which it
// hands over whole (as a backup does), and once that identity is trusted it tries the password.
TEST(TConnectionCheckTrust, UntrustedServerIsAskedAboutThenTheLoginIsChecked) {
    const TTestCertificates certificates;
    const TTestHostKeys hostKeys;
    TFtpTestServer ftps;
    ftps.AddFile("www/index.html", "<p>web</p>");
    const TTestCertificates::TServerCert cert = certificates.Stranger();
    // A certificate not yet trusted in the empty config dir, and TLS is required, so the check
    // cannot fall back to plain FTP.
    ftps.Start({"--tls-cert", cert.CertFile, "--tls-key", cert.KeyFile, "--tls-required"});
    TSshdTestServer sshd;
    sshd.AddFile("www/index.html", "<p>web</p>");
    sshd.Start(hostKeys.PrivateKey("first"));
    const struct {
        const char* Name;
        TFtpProtocol Protocol;
        int Port;
        std::string User, Password, Folder;
    } cases[] = {
        {"ftps", TFtpProtocol::Ftps, ftps.Port(), TFtpTestServer::User, TFtpTestServer::Password,
         "/www/"},
        {"sftp", TFtpProtocol::Sftp, sshd.Port(), TTestUser::Name, TTestUser::Password,
         sshd.RemotePath("www/")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh config dir per case, so trust recorded for FTPS cannot let the SFTP case pass.
        const TTempDir config;
        TRunSettings settings;
        settings.FtpAddress = "127.0.0.1:" + std::to_string(c.Port);
        settings.FtpProtocol = c.Protocol;
        settings.FtpUserName = c.User;
        settings.FtpPassword = c.Password;
        settings.FtpDir = c.Folder;
        TConnectionCheckOptions options;
        options.AppCfgDir = config.Path();
        std::optional<TServerIdentity> presented;
        try {
            TConnectionCheck(options).Run(settings);
        } catch (const EUntrustedServer& untrusted) {
            presented = untrusted.Identity();
        }
        // Fails here if the first run returned lines instead of throwing, because then no identity
        // was presented.
        ASSERT_TRUE(presented.has_value());
        EXPECT_EQ(presented->Protocol, c.Protocol);
        EXPECT_EQ(presented->Port, c.Port);
        EXPECT_EQ(presented->Trust, TTrustState::Unknown);
        EXPECT_THAT(presented->Fingerprint, testing::StartsWith("SHA256:"));
        // Only the SFTP fingerprint is compared with a known value; for FTPS only the SHA256
        // prefix is checked.
        if (c.Protocol == TFtpProtocol::Sftp) {
            EXPECT_EQ(presented->Fingerprint, hostKeys.Fingerprint("first"));
        }

        // Trust stores the identity under the same dir as options.AppCfgDir, so the next Run finds
        // it.
        TServerTrust(settings, config.Path()).Trust(*presented);
        auto lines = TConnectionCheck(options).Run(settings);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_TRUE(lines[0].Ok) << lines[0].Text;
        EXPECT_TRUE(lines[1].Ok) << lines[1].Text;

        // With trust recorded, a wrong password now reaches the login step and fails with the
        // login hint, showing the first stop came from trust and not from the password.
        settings.FtpPassword = "wrong-password";
        lines = TConnectionCheck(options).Run(settings);
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_FALSE(lines[0].Ok);
        EXPECT_THAT(lines[0].Text, HasSubstr("zkontrolujte heslo FTP")) << lines[0].Text;
    }
}

}  // namespace
