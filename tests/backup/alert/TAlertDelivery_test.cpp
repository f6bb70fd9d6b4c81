/*
 * Drives alert delivery after a site run against a local SMTP server that offers STARTTLS with a
 * trusted test certificate, and against a local HTTP server whose path picks the status code it
 * returns. The fixture stores the mail settings under the root folder and the monitoring address
 * in the site's folder before each test. Run builds a summary with fixed numbers and a small
 * record file, and each test feeds it through the site's alert rules into delivery, which returns
 * the problems of any channel that failed.
 */
#include "backup/alert/TAlertDelivery.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backup/alert/TAlertSettings.h"
#include "sites/TSiteAlerts.h"
#include "support/THttpTestServer.h"
#include "support/TSmtpTestServer.h"
#include "support/TTempDir.h"
#include "support/TTestCertificates.h"
#include "support/TestFiles.h"

namespace {

constexpr const char* cPassword = "Smtp-Ulozene-Heslo-73";

class TAlertDeliveryTest : public ::testing::Test {
  protected:
    // Members are built in declaration order, so Certificates exists before Smtp takes its files;
    // the third server field off means STARTTLS rather than TLS from the start.
    TAlertDeliveryTest()
        : Smtp({Certificates.Trusted().CertFile, Certificates.Trusted().KeyFile, false,
                "murno@example.test", cPassword}) {
        TMailSettings mail;
        mail.Server = "localhost";
        mail.Port = Smtp.Port();
        mail.User = "murno@example.test";
        mail.Password = cPassword;
        mail.Recipient = "spravce@example.test";
        mail.CaFile = Certificates.CaFile();
        TAlertSettings::SaveMail(Root.Path(), mail);
        // A path of /status/200 makes the test server answer 200.
        TAlertSettings::SaveWebAddress(Site.ConfigDir, Web.Origin() + "/status/200");
    }

    TSiteRun Run(TSiteResult result) {
        TSiteRun run;
        run.Time = 1'800'000'000;
        run.Result = result;
        run.Files = 12;
        // 3 MiB and 65000 ms are what the body expects to read as "3,00 MiB" and "65 s".
        run.ArchiveBytes = 3 * 1024 * 1024;
        run.DurationMs = 65'000;
        run.RecordPath = Root / "web.log";
        run.Reason = result == TSiteResult::Failed ? "Kritická chyba: server neodpovídá" : "";
        // The record is written under the root so it can be checked later as the mail's
        // attachment.
        WriteFileBytes(run.RecordPath, "Záznam běhu\n");
        return run;
    }

    TTempDir Root;
    TSite Site{"obchod", "Obchod", Root.Path()};
    TTestCertificates Certificates;
    TSmtpTestServer Smtp;
    THttpTestServer Web;
};

TEST_F(TAlertDeliveryTest, TheMailPasswordIsStoredEnciphered) {
    // The settings file must not contain the password as plain text, yet loading must still give
    // it back exactly.
    EXPECT_TRUE(ReadFileBytes(Root / "alerts.ini").find(cPassword) == std::string::npos);
    EXPECT_TRUE(TAlertSettings::LoadMail(Root.Path()).Password == cPassword);
    EXPECT_EQ(TAlertSettings::LoadMail(Root.Path()).Port, Smtp.Port());
}

// A good run only tells the monitoring address; a failed one calls it with /fail and mails
// its alert with the run's summary and its record attached.
TEST_F(TAlertDeliveryTest, EachRunReachesTheChannelsItCallsFor) {
    const TSiteRun good = Run(TSiteResult::Done);
    EXPECT_EQ(TAlertDelivery(Root.Path()).AfterRun(Site, good, TSiteAlerts::AfterRun(Site, good)),
              std::vector<std::string>{});
    EXPECT_EQ(Smtp.Count(), 0);

    const TSiteRun failed = Run(TSiteResult::Failed);
    EXPECT_EQ(
        TAlertDelivery(Root.Path()).AfterRun(Site, failed, TSiteAlerts::AfterRun(Site, failed)),
        std::vector<std::string>{});
    // Requests accumulate across both runs, so this one string holds the good run's plain call as
    // well as the failed run's /fail call.
    const std::string requests = Web.Requests();
    EXPECT_NE(requests.find("GET /status/200 HTTP/1.1"), std::string::npos) << requests;
    EXPECT_NE(requests.find("GET /status/200/fail HTTP/1.1"), std::string::npos) << requests;
    ASSERT_EQ(Smtp.Count(), 1);
    EXPECT_EQ(Smtp.Subject(1), "Záloha webu Obchod selhala");
    EXPECT_EQ(Smtp.Body(1), "Kritická chyba: server neodpovídá\nZáznam běhu: " + failed.RecordPath +
                                "\n\nSouborů: 12, archiv: 3,00 MiB, trvání: 65 s\n"
                                "Záznam běhu je v příloze.");
    EXPECT_EQ(Smtp.Attachment(1), "Záznam běhu\n");
}

TEST_F(TAlertDeliveryTest, AFailingChannelIsReportedAndTheOthersStillWork) {
    // Pointing the address at /status/500 makes the web channel fail while the mail channel stays
    // usable.
    TAlertSettings::SaveWebAddress(Site.ConfigDir, Web.Origin() + "/status/500");
    const TSiteRun failed = Run(TSiteResult::Failed);
    const std::vector<std::string> problems =
        TAlertDelivery(Root.Path()).AfterRun(Site, failed, TSiteAlerts::AfterRun(Site, failed));
    EXPECT_EQ(problems, (std::vector<std::string>{"Webovou adresu upozornění nelze zavolat: "
                                                  "server odpověděl stavem 500"}));
    // The mail still goes out even though the web call failed.
    EXPECT_EQ(Smtp.Count(), 1);

    // Overdue alerts have no run: mailed alone.
    EXPECT_EQ(TAlertDelivery(Root.Path()).Mail({{"Web Obchod nemá čerstvou zálohu", "Text", ""}}),
              std::vector<std::string>{});
    ASSERT_EQ(Smtp.Count(), 2);
    // An alert with an empty record path arrives with no attachment.
    EXPECT_EQ(Smtp.Attachment(2), "");
}

}  // namespace
