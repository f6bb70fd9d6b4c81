#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "backup/alert/TAlertSettings.h"
#include "settings/SettingKeys.h"
#include "settings/TSettingsFile.h"
#include "settings/TdmUtils.h"
#include "sites/TSiteHistory.h"
#include "sites/TSiteList.h"
#include "support/TFtpTestServer.h"
#include "support/THttpTestServer.h"
#include "support/TNotificationBus.h"
#include "support/TProcessRun.h"
#include "support/TServerProcess.h"
#include "support/TSmtpTestServer.h"
#include "support/TTempDir.h"
#include "support/TTestCertificates.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;

// A throwaway user account whose sites the tool finds through HOME and XDG_CONFIG_HOME.
class TSitesProfile {
  public:
    std::string Home() const { return FRoot / "home/"; }
    std::string CfgDir() const { return Home() + ".config/murno/"; }
    std::string DataDir() const { return Home() + "Documents/Murno/"; }

    // Without a session bus unless the test gives one (busAddress).
    TProcessRun Run(const std::vector<std::string>& args, const std::string& input = "",
                    const std::string& busAddress = "") const {
        std::vector<std::string> argv = {MURNO_BACKUP_EXE};
        argv.insert(argv.end(), args.begin(), args.end());
        return TProcessRun::Run(argv,
                                {{"HOME", Home()},
                                 {"XDG_CONFIG_HOME", Home() + ".config"},
                                 {"XDG_DOCUMENTS_DIR", ""},
                                 {"XDG_RUNTIME_DIR", Home()},
                                 {"DBUS_SESSION_BUS_ADDRESS", busAddress}},
                                input);
    }

    // Points the named site at a server; its archives go to a folder of its own.
    void Configure(const std::string& site, const TFtpTestServer& server,
                   const std::string& password) const {
        const std::vector<std::string> assignments = {
            "FtpAddress=" + server.Address(), std::string("FtpUserName=") + TFtpTestServer::User,
            "FtpDir=/www/", "TargetDir=" + ArchiveDir(site)};
        for (const auto& assignment : assignments) {
            const TProcessRun set = Run({"--site", site, "--set", assignment});
            ASSERT_EQ(set.ExitCode, 0) << assignment << set.Err;
        }
        ASSERT_EQ(Run({"--site", site, "--set-password", "FtpPassword"}, password + "\n").ExitCode,
                  0);
    }

    std::string ArchiveDir(const std::string& site) const {
        return Home() + "archivy/" + site + "/";
    }

    size_t Archives(const std::string& site) const {
        size_t count = 0;
        if (fs::exists(ArchiveDir(site))) {
            for (const auto& entry : fs::directory_iterator(ArchiveDir(site))) {
                count += entry.path().extension() == ".zip" ? 1 : 0;
            }
        }
        return count;
    }

    TSiteList Sites() const { return TSiteList(CfgDir()); }

  private:
    TTempDir FRoot;
};

class MurnoBackupSitesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        for (TFtpTestServer* server : {&Good, &Partial}) {
            server->AddFile("www/index.html", "<h1>web</h1>");
            server->AddFile("www/sub/a.txt", "obsah");
        }
        Good.Start();
        Partial.Start({"--list-fail", "/www/sub=550"});
        fs::create_directories(Profile.CfgDir());
    }

    TFtpTestServer Good;
    TFtpTestServer Partial;  // one folder cannot be listed: the archive is incomplete
    TSitesProfile Profile;
};

// How each of three sites ends, and the status of the run of all of them.
enum class TEnd { Done, Incomplete, Failed };

TEST_F(MurnoBackupSitesTest, AllBacksUpEverySiteAndEndsWithTheWorstStatus) {
    struct TCase {
        std::vector<TEnd> Ends;  // the first site, "Blog", "Obchod"
        int Status;
    };
    const std::vector<TCase> cases = {
        {{TEnd::Done, TEnd::Done, TEnd::Done}, 0},
        {{TEnd::Done, TEnd::Incomplete, TEnd::Done}, 4},
        {{TEnd::Incomplete, TEnd::Failed, TEnd::Done}, 1},
        {{TEnd::Failed, TEnd::Done, TEnd::Incomplete}, 1},
    };
    const std::vector<std::string> names = {"Hlavní web", "Blog", "Obchod"};
    for (const TCase& c : cases) {
        TSitesProfile profile;
        fs::create_directories(profile.CfgDir());
        TSiteList list = profile.Sites();
        list.Add("Obchod");
        list.Add("Blog");
        for (size_t i = 0; i < names.size(); ++i) {
            const TEnd end = c.Ends[i];
            profile.Configure(names[i], end == TEnd::Incomplete ? Partial : Good,
                              end == TEnd::Failed ? "spatne-heslo" : TFtpTestServer::Password);
        }
        const TProcessRun run = profile.Run({"--all"});
        EXPECT_EQ(run.ExitCode, c.Status) << run.Out << run.Err;
        // In list order: the first site, then the others by name.
        const size_t first = run.Out.find("=== Web Hlavní web ===");
        const size_t blog = run.Out.find("=== Web Blog ===");
        const size_t shop = run.Out.find("=== Web Obchod ===");
        EXPECT_TRUE(first < blog && blog < shop) << run.Out;
        for (size_t i = 0; i < names.size(); ++i) {
            const TEnd end = c.Ends[i];
            EXPECT_EQ(profile.Archives(names[i]), end == TEnd::Failed ? 0u : 1u) << names[i];
            const std::vector<TSiteRun> runs =
                TSiteHistory(profile.Sites().Find(names[i]).ConfigDir).Runs();
            ASSERT_EQ(runs.size(), 1u) << names[i];
            EXPECT_EQ(runs[0].Result, end == TEnd::Done         ? TSiteResult::Done
                                      : end == TEnd::Incomplete ? TSiteResult::Incomplete
                                                                : TSiteResult::Failed)
                << names[i];
            EXPECT_EQ(runs[0].ArchivePath.empty(), end == TEnd::Failed) << names[i];
            EXPECT_TRUE(fs::exists(runs[0].RecordPath)) << names[i];
            // Each site that did not end well is named on standard error with its status.
            const bool named =
                run.Err.find("Web " + names[i] + ": návratový kód ") != std::string::npos;
            EXPECT_EQ(named, end != TEnd::Done) << names[i] << "\n" << run.Err;
        }
    }
}

TEST_F(MurnoBackupSitesTest, SiteSelectsTheProfileByName) {
    TSiteList list = Profile.Sites();
    const TSite shop = list.Add("Pekařství Novák");
    Profile.Configure("pekařství novák", Good, TFtpTestServer::Password);
    // The settings went to the site's own folder, not to the first site's.
    EXPECT_TRUE(fs::exists(shop.ConfigDir + "murno.key"));
    EXPECT_FALSE(fs::exists(Profile.CfgDir() + "murno.key"));
    EXPECT_EQ(Profile.Run({"--site=PEKAŘSTVÍ NOVÁK", "--get", "FtpDir"}).Out, "/www/\n");

    const TProcessRun run = Profile.Run({"--quiet", "--site", "Pekařství Novák"});
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(Profile.Archives("pekařství novák"), 1u);
    EXPECT_EQ(TSiteHistory(shop.ConfigDir).Last().Result, TSiteResult::Done);
    // The first site has no settings and was not run.
    EXPECT_FALSE(fs::exists(Profile.CfgDir() + "history.txt"));
}

TEST_F(MurnoBackupSitesTest, MisusedSiteOptionsExitWithTwo) {
    Profile.Sites().Add("Blog");
    TTempDir other;
    struct TCase {
        std::vector<std::string> Args;
        std::string Error;
    };
    const std::vector<TCase> cases = {
        {{"--site", "Obchod"}, "Web „Obchod“ neexistuje. Weby: Hlavní web, Blog.\n"},
        {{"--site"}, "Volba --site očekává název webu. Nápovědu vypíše murno-backup --help.\n"},
        {{"--site="}, "Volba --site očekává název webu. Nápovědu vypíše murno-backup --help.\n"},
        // The list of another settings folder does not hold the sites of this one.
        {{"--site", "Blog", "--config", other.Path()},
         "Web „Blog“ neexistuje. Weby: Hlavní web.\n"},
        {{"--site", "Blog", "--all"},
         "Nesprávný počet argumentů volby „--all“. Nápovědu vypíše murno-backup --help.\n"},
        {{"--all", "x"},
         "Nesprávný počet argumentů volby „--all“. Nápovědu vypíše murno-backup --help.\n"},
    };
    for (const TCase& c : cases) {
        const TProcessRun run = Profile.Run(c.Args);
        EXPECT_EQ(run.ExitCode, 2) << c.Args[0];
        EXPECT_EQ(run.Err, c.Error) << c.Args[0];
        EXPECT_EQ(run.Out, "");
    }
    // A site without settings is unusable, and --all reports it as the worst.
    const TProcessRun all = Profile.Run({"--all", "--quiet"});
    EXPECT_EQ(all.ExitCode, 2) << all.Err;
    EXPECT_EQ(all.Out, "");
}

}  // namespace

// A failed run and a scheduled site without a fresh backup reach the desktop; good runs and
// sites on time stay quiet, and no password is ever in an alert.
TEST_F(MurnoBackupSitesTest, BadRunsAndOverdueSitesReachTheDesktop) {
    TNotificationBus bus;
    TSiteList list = Profile.Sites();
    list.Add("Obchod");
    list.Add("Blog");
    Profile.Configure("Obchod", Good, "Spatne-Heslo-77");
    Profile.Configure("Blog", Good, TFtpTestServer::Password);
    // The first site has no settings, but a schedule and a last good run four days ago.
    const std::string first = Profile.CfgDir();
    TSettingsFile(first + "murno.ini")
        .WriteString(SettingKeys::Section, SettingKeys::Schedule, "daily 02:30");
    TSiteRun old;
    old.Time = std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count() -
               4 * 24 * 3600;
    old.Result = TSiteResult::Done;
    TSiteHistory(first).Append(old);

    const TProcessRun run = Profile.Run({"--all", "--quiet"}, "", bus.Address());
    EXPECT_EQ(run.ExitCode, 2) << run.Err;  // the first site's settings are missing
    const std::vector<std::string> shown = bus.Shown();
    ASSERT_EQ(shown.size(), 2u) << run.Err;
    EXPECT_NE(shown[0].find("\"summary\": \"Záloha webu Obchod selhala\""), std::string::npos)
        << shown[0];
    EXPECT_NE(shown[0].find("Záznam běhu: " + Profile.DataDir() + "logs/"), std::string::npos)
        << shown[0];
    EXPECT_NE(shown[1].find("\"summary\": \"Web Hlavní web nemá čerstvou zálohu\""),
              std::string::npos)
        << shown[1];
    for (const std::string& line : shown) {
        EXPECT_NE(line.find("\"app\": \"Murno\", \"icon\": \"murno\""), std::string::npos);
        EXPECT_NE(line.find("\"urgency\": 2"), std::string::npos) << line;
        EXPECT_EQ(line.find("Spatne-Heslo-77"), std::string::npos) << line;
        EXPECT_EQ(line.find(TFtpTestServer::Password), std::string::npos) << line;
    }
    EXPECT_EQ(run.Err.find("Upozornění na ploše nelze zobrazit"), std::string::npos) << run.Err;

    // A good run of a site on time shows nothing; without a bus nothing is tried.
    const TProcessRun good = Profile.Run({"--site", "Blog", "--quiet"}, "", bus.Address());
    EXPECT_EQ(good.ExitCode, 0) << good.Err;
    const TProcessRun noBus = Profile.Run({"--site", "Obchod", "--quiet"});
    EXPECT_EQ(noBus.ExitCode, 1);
    // Only the overdue first site again, after the blog's run.
    ASSERT_EQ(bus.Shown().size(), 3u);
    EXPECT_NE(bus.Shown()[2].find("Web Hlavní web nemá čerstvou zálohu"), std::string::npos);
}

// From the command line too: every run calls its site's web address (with /fail after a
// failure), and the failed run is mailed with its record attached; neither password is in it.
TEST_F(MurnoBackupSitesTest, RunsReachTheMailServerAndTheWebAddresses) {
    const TTestCertificates certificates;
    TSmtpTestServer smtp({certificates.Trusted().CertFile, certificates.Trusted().KeyFile, false,
                          "murno@example.test", "Smtp-Heslo-88"});
    THttpTestServer web;
    TSiteList list = Profile.Sites();
    list.Add("Obchod");
    Profile.Configure("Hlavní web", Good, TFtpTestServer::Password);
    Profile.Configure("Obchod", Good, "Spatne-Heslo-77");
    TMailSettings mail;
    mail.Server = "localhost";
    mail.Port = smtp.Port();
    mail.User = "murno@example.test";
    mail.Password = "Smtp-Heslo-88";
    mail.Recipient = "spravce@example.test";
    mail.CaFile = certificates.CaFile();
    TAlertSettings::SaveMail(Profile.CfgDir(), mail);
    TAlertSettings::SaveWebAddress(list.Find("Hlavní web").ConfigDir, web.Origin() + "/status/200");
    TAlertSettings::SaveWebAddress(list.Find("Obchod").ConfigDir, web.Origin() + "/status/204");

    const TProcessRun run = Profile.Run({"--all", "--quiet"});
    EXPECT_EQ(run.ExitCode, 1) << run.Err;
    const std::string requests = web.Requests();
    EXPECT_NE(requests.find("GET /status/200 HTTP/1.1"), std::string::npos) << requests;
    EXPECT_NE(requests.find("GET /status/204/fail HTTP/1.1"), std::string::npos) << requests;
    ASSERT_EQ(smtp.Count(), 1) << run.Err;
    EXPECT_EQ(smtp.Subject(1), "Záloha webu Obchod selhala");
    const std::string record = TSiteHistory(list.Find("Obchod").ConfigDir).Last().RecordPath;
    ASSERT_FALSE(record.empty());
    EXPECT_EQ(smtp.Attachment(1), ReadFileBytes(record));
    for (const std::string secret : {"Spatne-Heslo-77", "Smtp-Heslo-88"}) {
        EXPECT_TRUE(smtp.Raw(1).find(secret) == std::string::npos);
        EXPECT_TRUE(run.Err.find(secret) == std::string::npos);
    }
}
