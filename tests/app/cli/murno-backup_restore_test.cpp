// murno-backup --restore, run as a program against the sample hosting: the plan comes
// first, nothing changes without "ano" or --yes, --dry-run only prints, a script that does
// not know restores is refused before anything changes, and the run writes its record.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "common/Texts.h"
#include "support/TProcessRun.h"
#include "support/TSampleHosting.h"
#include "support/TTempDir.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

class RestoreCli : public ::testing::Test {
  protected:
    // Ends with "/", so DataDir appends to it directly.
    std::string Home() const { return FRoot / "home/"; }
    std::string DataDir() const { return Home() + "Documents/Murno/"; }

    // HOME and XDG_CONFIG_HOME point into the temporary root, so each run's settings and data stay
    // inside it.
    TProcessRun Run(std::vector<std::string> args, const std::string& input = "") const {
        args.insert(args.begin(), MURNO_BACKUP_EXE);
        return TProcessRun::Run(
            args,
            {{"HOME", Home()}, {"XDG_CONFIG_HOME", Home() + ".config"}, {"XDG_DOCUMENTS_DIR", ""}},
            input);
    }

    // Each setting goes through its own --set run; the passwords are typed on standard input,
    // ending in a newline.
    void Configure() const {
        for (const std::string& assignment :
             {"FtpAddress=" + Hosting.FtpAddress(),
              std::string("FtpUserName=") + TSampleHosting::cFtpUser,
              std::string("FtpDir=") + TSampleHosting::cFtpDir,
              "BackupScript=" + Hosting.ScriptUrl(),
              std::string("DbBackupDir=") + TSampleHosting::cDumpDir}) {
            ASSERT_EQ(Run({"--set", assignment}).ExitCode, 0) << assignment;
        }
        ASSERT_EQ(
            Run({"--set-password", "FtpPassword"}, std::string(TSampleHosting::cFtpPassword) + "\n")
                .ExitCode,
            0);
        ASSERT_EQ(Run({"--set-password", "BackupPassword"},
                      std::string(TSampleHosting::cScriptPassword) + "\n")
                      .ExitCode,
                  0);
    }

    // Counts files in the data folder's "logs/"; an absent folder gives none.
    std::vector<std::string> Records() const {
        std::vector<std::string> records;
        if (fs::exists(DataDir() + "logs/")) {
            for (const auto& entry : fs::directory_iterator(DataDir() + "logs/")) {
                records.push_back(entry.path().string());
            }
        }
        return records;
    }

    TTempDir FRoot;
    TSampleHosting Hosting;
};

// Every misuse must exit with 2 and point to the help; "ano" on input ensures the last case fails
// for lack of a terminal, not for lack of an answer.
TEST(RestoreCliUsage, MisusedRestoreLinesExitWithTwo) {
    struct TCase {
        std::vector<std::string> Args;
        std::string ErrorPart;
    };
    const TCase cases[] = {
        {{"--restore"}, Texts::Restore::cMissingRestoreArchive},
        {{"--restore", "--yes"}, Texts::Restore::cMissingRestoreArchive},
        {{"--restore", "a.zip", "--files-only", "--database-only"},
         Texts::Restore::cFilesAndDatabaseOnly},
        {{"--restore", "a.zip", "--bogus"}, Texts::Restore::UnknownRestoreOption("--bogus")},
        {{"--restore", "a.zip", "b.zip"}, Texts::Restore::UnknownRestoreOption("b.zip")},
        {{"--restore", "a.zip", "--to"}, Texts::Restore::cMissingToFolder},
        // Standard input is no terminal here: nobody could answer the question.
        {{"--restore", "a.zip"}, Texts::Restore::cConfirmNeedsTerminal},
    };
    TTempDir home;
    for (const TCase& c : cases) {
        std::vector<std::string> argv = {MURNO_BACKUP_EXE};
        argv.insert(argv.end(), c.Args.begin(), c.Args.end());
        const TProcessRun run = TProcessRun::Run(argv, {{"HOME", home.Path()}}, "ano\n");
        EXPECT_EQ(run.ExitCode, 2) << c.ErrorPart;
        EXPECT_THAT(run.Err, HasSubstr(c.ErrorPart));
        EXPECT_THAT(run.Err, HasSubstr("murno-backup --help"));
    }
}

TEST_F(RestoreCli, PlanFirstOlderScriptRefusedFilesOnlyRestored) {
    Configure();
    // A first backup makes the "latest" archive that the restores below use.
    const TProcessRun backup = Run({});
    ASSERT_EQ(backup.ExitCode, 0) << backup.Out << backup.Err;
    const std::string index = Hosting.WebFolder() + "index.html";
    const std::string original = ReadFileBytes(index);
    // A changed index.html gives the plan exactly one different file.
    WriteFileBytes(index, "hacked");
    const auto records = Records().size();

    // The dry run must list index.html and no database while leaving the file as it is.
    const TProcessRun dry = Run({"--restore", "latest", "--dry-run", "--files-only"});
    EXPECT_EQ(dry.ExitCode, 0) << dry.Err;
    EXPECT_THAT(dry.Out, HasSubstr(Texts::Restore::PlanDifferent(1)));
    EXPECT_THAT(dry.Out, HasSubstr(std::string(Texts::Restore::cPlanDifferentItem) + "index.html"));
    EXPECT_THAT(dry.Out, HasSubstr(Texts::Restore::PlanDatabase(false)));
    EXPECT_EQ(ReadFileBytes(index), "hacked");

    // The sample script knows no restore requests: refused before anything changes.
    const TProcessRun older = Run({"--restore", "latest", "--yes"});
    // The refusal must come before any change: the file stays changed and no record is added.
    EXPECT_EQ(older.ExitCode, 1) << older.Out;
    EXPECT_THAT(older.Err, HasSubstr(Texts::Restore::cOlderScript));
    EXPECT_EQ(ReadFileBytes(index), "hacked");
    EXPECT_EQ(Records().size(), records);

    // With --files-only the script is not asked, so the file comes back and exactly one record is
    // written.
    const TProcessRun restored = Run({"--restore", "latest", "--files-only", "--yes"});
    EXPECT_EQ(restored.ExitCode, 0) << restored.Out << restored.Err;
    EXPECT_EQ(ReadFileBytes(index), original);
    ASSERT_EQ(Records().size(), records + 1);
    EXPECT_THAT(restored.Out, HasSubstr(Texts::Cli::RunLogAt("")));
}

}  // namespace
