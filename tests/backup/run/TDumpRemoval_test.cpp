// The database dump leaves the host even when the connection drops while it is being
// removed: the folder change, listing and deletion are tried again like every other request,
// and a removal that finally fails says so and leaves the clean-up to try once more.
#include "backup/run/TDumpRemoval.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "backup/run/TBackupRun.h"
#include "settings/SettingKeys.h"
#include "settings/TSettingsFile.h"
#include "support/TRecordingReporter.h"
#include "support/TSampleHosting.h"
#include "support/TTempDir.h"

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

const std::string cClosing = "Server is going down for maintenance.";

class TDumpRun {
  public:
    TDumpRun(const std::vector<std::string>& ftpSwitches, int retries) {
        Hosting.RestartFtp(ftpSwitches);
        Hosting.ConfigureOwner(dmUtils);
        Set(SettingKeys::Retries, std::to_string(retries));
        TWorkerOptions options;
        options.Http.ReceiveTimeoutMs = 10000;
        options.FtpReplySeconds = 10;
        options.FtpDataStallSeconds = 10;
        options.FtpRetryDelay = std::chrono::milliseconds(50);
        TBackupRun worker(dmUtils, Reporter, rs, options);
        worker.Execute();
        Result = worker.Result();
        Archive = worker.ArchivePath();
        const auto written = Hosting.WrittenDumps();
        Dump = written.empty() ? "" : written.back();
    }

    void Set(const char* key, const std::string& value) {
        TSettingsFile(dmUtils.AppCfgFile()).WriteString(SettingKeys::Section, key, value);
    }
    // The log lines from "Mažu zálohy DB z FTP" on.
    std::vector<std::string> FromRemoval() const {
        const auto lines = Reporter->Lines();
        const auto at = std::find(lines.begin(), lines.end(), "Mažu zálohy DB z FTP");
        return {at, lines.end()};
    }
    size_t Deletions() const {
        const auto commands = Hosting.FtpCommands();
        return static_cast<size_t>(std::count(commands.begin(), commands.end(), "DELE " + Dump));
    }

    TSampleHosting Hosting;
    TRunResult Result;
    TTempDir Profile;
    TdmUtils dmUtils{Profile / "config", Profile / "Dokumenty/Murno"};
    TRegionalSettings rs;
    std::shared_ptr<TRecordingReporter> Reporter = std::make_shared<TRecordingReporter>();
    std::string Archive;
    std::string Dump;
};

// A drop once while the dump is being removed: one retry line, the dump gone, the run whole.
TEST(DumpRemoval, ADropWhileTheDumpIsRemovedIsTriedAgain) {
    struct TCase {
        const char* Name;
        std::vector<std::string> Switches;
        std::string Reason;  // in the retry line
        size_t Deletions;
    };
    const TCase cases[] = {
        {"421 to the deletion", {"--reply-421-once", "DELE"}, cClosing, 2},
        // The walk lists the dump folder first; the second listing is the removal's.
        {"dump folder's listing cut off",
         {"--drop-list-at", "/www/zalohy-db=2", "--drop-list-at", "/www/zalohy-db=3"},
         "",
         1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TDumpRun run(c.Switches, 5);
        ASSERT_FALSE(run.Dump.empty()) << run.Reporter->Log();
        ASSERT_FALSE(run.Archive.empty()) << run.Reporter->Log();
        EXPECT_EQ(TSampleHosting::ArchiveContents(run.Archive),
                  run.Hosting.ExpectedArchive(run.Dump));
        EXPECT_THAT(run.Hosting.Dumps(), IsEmpty()) << "the dump stayed on the host";
        EXPECT_EQ(run.Deletions(), c.Deletions);
        const auto lines = run.FromRemoval();
        ASSERT_GE(lines.size(), 3u) << run.Reporter->Log();
        EXPECT_THAT(lines[1], HasSubstr("zkouším znovu: pokus 2 z 6."));
        if (!c.Reason.empty()) {
            EXPECT_EQ(lines[1], "Dočasná chyba (" + c.Reason + "), zkouším znovu: pokus 2 z 6.");
        }
        EXPECT_EQ(lines[2], "Hotovo ...");
        EXPECT_THAT(run.Reporter->Log(), Not(HasSubstr("Kritická chyba")));
        EXPECT_FALSE(run.Result.DumpLeft.Left);
        ASSERT_EQ(run.Reporter->Summaries().size(), 1u);
        EXPECT_EQ(run.Reporter->Summaries()[0].DumpLeft, TDumpLeft{});
    }
}

// Every deletion refused with 421: the run fails with the server's reason after the
// configured attempts, and the clean-up, trying again, names the dump left on the host.
TEST(DumpRemoval, ARemovalThatKeepsFailingEndsTheRunAndNamesTheDumpLeft) {
    const TDumpRun run({"--reply-421", "DELE"}, 2);
    ASSERT_FALSE(run.Dump.empty()) << run.Reporter->Log();
    EXPECT_TRUE(run.Archive.empty());
    EXPECT_EQ(run.Hosting.Dumps(), std::vector<std::string>{run.Dump});
    // Three attempts of the run, three of the clean-up.
    EXPECT_EQ(run.Deletions(), 6u);
    const auto lines = run.FromRemoval();
    ASSERT_GE(lines.size(), 4u) << run.Reporter->Log();
    EXPECT_EQ(lines[1], "Dočasná chyba (" + cClosing + "), zkouším znovu: pokus 2 z 3.");
    EXPECT_EQ(lines[2], "Dočasná chyba (" + cClosing + "), zkouším znovu: pokus 3 z 3.");
    EXPECT_THAT(lines[3], HasSubstr("Kritická chyba: " + cClosing));
    EXPECT_EQ(run.Reporter->Lines().back(),
              "Upozornění: záloha databáze " + run.Dump + " zůstala na FTP ve složce " +
                  TSampleHosting::cDumpDir + " (" + cClosing + "); smažte ji prosím ručně.")
        << run.Reporter->Log();
    // The end of the run names it too, as data the window and the command line turn into words.
    const TDumpLeft left{true, run.Dump, TSampleHosting::cDumpDir};
    EXPECT_EQ(run.Result.DumpLeft, left);
    ASSERT_EQ(run.Reporter->Summaries().size(), 1u);
    EXPECT_EQ(run.Reporter->Summaries()[0].DumpLeft, left);
    EXPECT_EQ(
        TLeftBehindText::Lines(left, {}),
        std::vector<std::string>{"Na FTP zůstala záloha databáze " + run.Dump + " ve složce " +
                                 TSampleHosting::cDumpDir + ": smažte ji prosím ručně."});
}

}  // namespace
