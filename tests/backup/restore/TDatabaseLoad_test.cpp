// The database of a backup is loaded back by the shipped dump script on a real PHP and
// MariaDB, in steps that each stay within a time budget; a load that a cancel stopped goes
// on where it stopped, and a script that refuses or does not know the requests changes
// nothing.
#include "backup/restore/TDatabaseLoad.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "backup/base/ECancelled.h"
#include "common/EMurnoError.h"
#include "common/Texts.h"
#include "support/TProcessRun.h"
#include "support/TRecordingReporter.h"
#include "support/TServerProcess.h"
#include "support/TTempDir.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// The hosting server is a Python script run by this interpreter.
const std::string cPython = "/usr/bin/python3";
const std::string cPassword = "Skript-heslo 9&x";
// The name fits the pattern the script accepts; "notes.sql" below is refused for not fitting it.
const std::string cDumpName = "db-20261217-120000-abcdefghij012345.sql";

// Every step that runs a SLEEP(0.6) outlasts a budget of 0.5 s and ends after it.
const std::string cDump =
    "-- A dump as the script writes them\n"
    "SET NAMES utf8mb4;\n"
    "SET @OLD_FOREIGN_KEY_CHECKS=@@FOREIGN_KEY_CHECKS, FOREIGN_KEY_CHECKS=0;\n"
    "DROP TABLE IF EXISTS `visits`;\n"
    "CREATE TABLE `visits` (`page` varchar(40), `note` text) ENGINE=InnoDB;\n"
    "INSERT INTO `visits` VALUES ('a;b','first\\nline;'),('č','x');\n"
    "SELECT SLEEP(0.6);\n"
    "CREATE TABLE `orders` (`id` int, `customer` int, FOREIGN KEY (`customer`) REFERENCES "
    "`customers` (`id`)) ENGINE=InnoDB;\n"
    "INSERT INTO `visits` VALUES ('c','--;');\n"
    "SELECT SLEEP(0.6);\n"
    "CREATE TABLE `customers` (`id` int PRIMARY KEY) ENGINE=InnoDB;\n"
    "INSERT INTO `visits` VALUES ('d','\\';');\n"
    "SELECT SLEEP(0.6);\n"
    "DELIMITER ;;\n"
    "CREATE TRIGGER `count_visit` AFTER INSERT ON `visits` FOR EACH ROW BEGIN\n"
    "  INSERT INTO `customers` VALUES (1);\n"
    "END;;\n"
    "DELIMITER ;\n"
    "INSERT INTO `visits` VALUES ('e',NULL);\n"
    "SET FOREIGN_KEY_CHECKS=@OLD_FOREIGN_KEY_CHECKS;\n"
    "-- Dump completed\n";

// These are the rows expected in binary order of page, as --batch prints them. Columns are
// tab-separated, and a stored newline is shown as backslash n. The non-ASCII page sorts after the
// ASCII ones, and IFNULL turns the missing note into the text NULL.
const std::vector<std::string> cVisits = {"a;b\tfirst\\nline;", "c\t--;", "d\t';", "e\tNULL",
                                          "č\tx"};

// A hosting with the shipped script (or another) and its own MariaDB.
class THosting {
  public:
    // FRoot is declared before FServer, so the temporary root exists before the server is started
    // with its path. The server gets the same password that the restore script is given.
    explicit THosting(const std::string& script = SourcePath("server/murno-dump.php"))
        : FServer({cPython, SourcePath("tests/servers/script_hosting.py"), "--root", FRoot.Path(),
                   "--password", cPassword, "--script", script},
                  180) {}

    std::string Url() const {
        return "http://127.0.0.1:" + std::to_string(FServer.Port()) + "/murno-dump.php";
    }
    // Uploaded dumps and any .progress file sit here, under the site's web root.
    std::string DumpFolder() const { return FRoot.Path() + "www/db/"; }
    void Upload(const std::string& name, const std::string& text) const {
        WriteFileBytes(DumpFolder() + name, text);
    }
    std::vector<std::string> DumpFolderFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(DumpFolder())) {
            names.push_back(entry.path().filename().string());
        }
        // The names are sorted so comparisons do not depend on directory order.
        std::sort(names.begin(), names.end());
        return names;
    }
    // The rows of a query on the site's database, tab between columns.
    std::vector<std::string> Query(const std::string& sql) const {
        // Uses the mariadb client over the hosting's own socket as root, in batch mode without
        // column names, on the "site" database. Any other exit code fails the test.
        const TProcessRun run = TProcessRun::Run(
            {"/usr/bin/mariadb", "--no-defaults", "--socket=" + FRoot.Path() + "mysqld.sock",
             "--user=root", "--batch", "--skip-column-names", "--default-character-set=utf8mb4",
             "-D", "site", "-e", sql});
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        std::vector<std::string> rows;
        size_t from = 0;
        // Splits the output at newlines. A final newline makes no empty row, so "1\n" gives {"1"}
        // and an empty result gives no rows at all.
        while (from < run.Out.size()) {
            const size_t end = run.Out.find('\n', from);
            rows.push_back(run.Out.substr(from, end - from));
            from = end == std::string::npos ? run.Out.size() : end + 1;
        }
        return rows;
    }

  private:
    TTempDir FRoot;
    TServerProcess FServer;
};

// Records the log and asks for a cancel once a line starts with a given text.
class TCancellingReporter : public TRecordingReporter {
  public:
    TCancellingReporter(std::string trigger, TCancelPtr cancel)
        : FTrigger(std::move(trigger)), FCancel(std::move(cancel)) {}
    // The line is recorded before the cancel is asked for, so the triggering line shows in
    // Lines().
    void WriteLine(const std::string& message) override {
        TRecordingReporter::WriteLine(message);
        // A zero result from rfind at position 0 means the message starts with the trigger.
        if (message.rfind(FTrigger, 0) == 0) {
            FCancel->Request();
        }
    }

  private:
    std::string FTrigger;
    TCancelPtr FCancel;
};

// A 0.5 s budget is shorter than each SLEEP(0.6) in the dump. Retries are 50 ms apart so that
// failing cases stay quick.
TDatabaseLoad::TOptions StepOptions() {
    TDatabaseLoad::TOptions options;
    options.BudgetSeconds = 0.5;
    options.Retries = 2;
    options.RetryDelay = std::chrono::milliseconds(50);
    return options;
}

THttpOptions Http() {
    THttpOptions options;
    // The script's replies are held to 4096 bytes.
    options.MaxBodyBytes = 4096;
    return options;
}

TEST(DatabaseLoad, LoadsInStepsAndAfterACancelGoesOnWithoutRunningAnythingTwice) {
    THosting hosting;
    hosting.Upload(cDumpName, cDump);

    const auto cancel = std::make_shared<TCancel>();
    // The first progress line triggers the cancel, so the load stops after its first step.
    TCancellingReporter first("Načítám databázi", cancel);
    TRestoreScript script(hosting.Url(), cPassword, Http(), cancel);
    TDatabaseLoad load(script, first, cancel, StepOptions());
    EXPECT_THROW(load.Run(cDumpName), ECancelled);
    // The first step ran up to the first SLEEP, so only the first INSERT's two rows are in.
    EXPECT_THAT(first.Lines(), ElementsAre("Načítám databázi: 0 z 0 MiB"));
    EXPECT_EQ(hosting.Query("SELECT page FROM visits ORDER BY BINARY page"),
              (std::vector<std::string>{"a;b", "č"}));

    TRecordingReporter second;
    TRestoreScript again(hosting.Url(), cPassword, Http());
    // A new script and load without a cancel pick up from the progress kept on the server, not
    // from anything in this process.
    TDatabaseLoad(again, second, nullptr, StepOptions()).Run(cDumpName);
    const auto lines = second.Lines();
    ASSERT_FALSE(lines.empty());
    // The dump is far smaller than a MiB, so both amounts read 0.
    EXPECT_EQ(lines.front(),
              "Databáze je z dřívějška načtena z 0 z 0 MiB, pokračuji od tohoto místa.");
    EXPECT_EQ(lines.back(), "Databáze je načtena.");
    // One step per SLEEP after the first, and one for the rest.
    EXPECT_EQ(second.LinesStartingWith("Načítám databázi").size(), 3u) << second.Log();

    EXPECT_EQ(hosting.Query("SELECT page, IFNULL(note, 'NULL') FROM visits ORDER BY BINARY page"),
              cVisits);
    // The trigger came after the rows it would have doubled, and the foreign key made before
    // its table loaded only because the dump's session settings held in every step.
    EXPECT_EQ(hosting.Query("SELECT COUNT(*) FROM customers"), std::vector<std::string>{"1"});
    // One referential constraint in the site schema means the foreign key was created although its
    // table came later.
    EXPECT_EQ(hosting.Query("SELECT COUNT(*) FROM information_schema.REFERENTIAL_CONSTRAINTS "
                            "WHERE CONSTRAINT_SCHEMA = 'site'"),
              std::vector<std::string>{"1"});
    // An empty folder means both the upload and its progress file were removed once the load
    // finished.
    EXPECT_EQ(hosting.DumpFolderFiles(), std::vector<std::string>{}) << "the upload stayed";
}

TEST(DatabaseLoad, RefusalsNameTheirReasonAndChangeNothing) {
    THosting hosting;
    // The second statement is invalid SQL, so a load that reaches it fails after the first
    // statement has created ok.
    const std::string bad = "CREATE TABLE ok (a int);\nINSERT INTO ok VALUES (1 2);\n";
    struct TCase {
        const char* Name;
        std::string Password;
        std::string File;
        std::string Text;
        std::vector<std::string> Tables;
    };
    // Only the statement case reaches the database, and its first statement stays, which leaves
    // table ok behind.
    const TCase cases[] = {
        {"wrong password", "not-it", cDumpName, Texts::Restore::cScriptPasswordRefused, {}},
        {"name outside the pattern",
         cPassword,
         "notes.sql",
         Texts::Restore::cScriptNameRefused,
         {}},
        {"no such upload",
         cPassword,
         "db-20261217-120000-zzzzzzzzzzzzzzzz.sql",
         Texts::Restore::cUploadedDumpMissing,
         {}},
        {"statement refused",
         cPassword,
         cDumpName,
         Texts::Restore::StatementFailed(24, 1064),
         {"ok"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Each case starts with no ok table and fresh uploads, and the progress file is removed
        // afterwards, so no case resumes from another.
        hosting.Query("DROP TABLE IF EXISTS ok");
        hosting.Upload(cDumpName, bad);
        hosting.Upload("notes.sql", bad);
        TRecordingReporter reporter;
        TRestoreScript script(hosting.Url(), c.Password, Http());
        try {
            TDatabaseLoad(script, reporter, nullptr, StepOptions()).Run(c.File);
            ADD_FAILURE() << "loaded";
        } catch (const EMurnoError& error) {
            EXPECT_EQ(std::string(error.what()), c.Text);
            // Refusals carry a kind other than Internal.
            EXPECT_NE(error.Kind(), TErrorKind::Internal);
        }
        EXPECT_EQ(hosting.Query("SHOW TABLES"), c.Tables);
        // The text of the failing statement never reaches the log.
        EXPECT_THAT(reporter.Log(), ::testing::Not(HasSubstr("1 2")));
        fs::remove(hosting.DumpFolder() + cDumpName + ".progress");
    }
}

TEST(DatabaseLoad, AnOlderScriptIsRefusedWithoutAChange) {
    // The hosting runs a different script, one that does not know the requests the load makes.
    THosting hosting(SourcePath("tests/server/older-script/murno-dump.php"));
    hosting.Upload(cDumpName, cDump);
    TRecordingReporter reporter;
    TRestoreScript script(hosting.Url(), cPassword, Http());
    try {
        TDatabaseLoad(script, reporter, nullptr, StepOptions()).Run(cDumpName);
        ADD_FAILURE() << "loaded";
    } catch (const EMurnoError& error) {
        EXPECT_EQ(std::string(error.what()), "skript na serveru je starší verze, nahrajte novou");
    }
    EXPECT_EQ(hosting.Query("SHOW TABLES"), std::vector<std::string>{});
    // On refusal the uploaded dump stays in place and no progress file is written.
    EXPECT_EQ(hosting.DumpFolderFiles(), std::vector<std::string>{cDumpName});
}

}  // namespace
