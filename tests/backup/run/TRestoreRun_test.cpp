// A site is backed up, changed (files edited, deleted and added, rows changed) and restored
// from its archive against a real FTP server, PHP's built-in server with the shipped dump
// script and MariaDB: afterwards the host's files are the archive's byte for byte (its own
// extra files still there), the database holds what it held at the backup, and the database
// as it was before the restore lies next to the archive. A restore cancelled in the middle
// of the uploads or of the load, then run again, ends in the same state.
#include "backup/run/TRestoreRun.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "backup/archive/TZipDirectory.h"
#include "backup/restore/TFtpUpload.h"
#include "backup/run/TFtpThread.h"
#include "common/Texts.h"
#include "settings/SettingKeys.h"
#include "settings/TSettingsFile.h"
#include "support/TProcessRun.h"
#include "support/TRecordingReporter.h"
#include "support/TServerProcess.h"
#include "support/TTempDir.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

const std::string cPython = "/usr/bin/python3";
const std::string cFtpUser = "pekarstvi";
const std::string cFtpPassword = "Ftp-heslo.7";
const std::string cScriptPassword = "Skript-heslo 9&x";

// A hosting account: the shipped dump script with its own MariaDB behind PHP's built-in
// server, and pyftpdlib serving the same folders.
class THosting {
  public:
    THosting()
        : FWeb({cPython, SourcePath("tests/servers/script_hosting.py"), "--root", FRoot.Path(),
                "--password", cScriptPassword},
               180),
          FFtp({cPython, SourcePath("tests/servers/ftp_server.py"), "--root", FRoot.Path(),
                "--user", cFtpUser, "--password", cFtpPassword}) {}

    // The configured FTP folder "/www/" is this folder under the shared root, so the tests read
    // and write the site's files here directly.
    std::string Www() const { return FRoot.Path() + "www/"; }
    // Writes into the application's settings every value a backup or restore needs to reach this
    // hosting: the FTP server's own port, the user, both passwords passed through utils.ToFish,
    // the site and dump folders and the number of FTP connections. It has to run before TFtpThread
    // or TRestoreRun reads the settings, as SetUp does.
    void Configure(const TdmUtils& utils, int connections) const {
        namespace K = SettingKeys;
        TSettingsFile ini(utils.AppCfgFile());
        ini.WriteString(K::Section, K::FtpAddress, "127.0.0.1:" + std::to_string(FFtp.Port()));
        ini.WriteString(K::Section, K::FtpUserName, cFtpUser);
        ini.WriteString(K::Section, K::FtpPassword, utils.ToFish(cFtpPassword));
        ini.WriteString(K::Section, K::FtpDir, "/www/");
        ini.WriteString(K::Section, K::BackupScript,
                        "http://127.0.0.1:" + std::to_string(FWeb.Port()) + "/murno-dump.php");
        ini.WriteString(K::Section, K::BackupPassword, utils.ToFish(cScriptPassword));
        // The dump folder lies inside the site, so the archive holds the dump under "db/";
        // ExpectRestored skips those entries and checks that no ".sql" file is left there
        // afterwards.
        ini.WriteString(K::Section, K::DbBackupDir, "/www/db/");
        ini.WriteString(K::Section, K::FtpConnections, std::to_string(connections));
    }
    // Runs SQL through the mariadb client on the server's socket as root against "site"; --batch
    // and --skip-column-names leave only the rows in Out. A failing client fails the test, but as
    // EXPECT the caller still gets Out.
    std::string Sql(const std::string& sql) const {
        const TProcessRun run = TProcessRun::Run(
            {"/usr/bin/mariadb", "--no-defaults", "--socket=" + FRoot.Path() + "mysqld.sock",
             "--user=root", "--batch", "--skip-column-names", "--default-character-set=utf8mb4",
             "-D", "site", "-e", sql});
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        return run.Out;
    }
    // The whole database as a dump shows it, without its time stamps.
    std::string Dump() const {
        // --skip-dump-date and --skip-comments drop what differs between two dumps of the same
        // data, and --skip-extended-insert puts each row on its own line, so dumps compare as
        // plain strings.
        const TProcessRun run = TProcessRun::Run(
            {"/usr/bin/mariadb-dump", "--no-defaults", "--socket=" + FRoot.Path() + "mysqld.sock",
             "--user=root", "--skip-dump-date", "--skip-comments", "--skip-extended-insert",
             "site"});
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        return run.Out;
    }

  private:
    TTempDir FRoot;
    TServerProcess FWeb;
    TServerProcess FFtp;
};

// Asks for a cancel when the n-th line starting with a text comes.
class TCancellingReporter : public TRecordingReporter {
  public:
    TCancellingReporter(std::string trigger, int count, TCancelPtr cancel)
        : FTrigger(std::move(trigger)), FCount(count), FCancel(std::move(cancel)) {}
    void WriteLine(const std::string& message) override {
        TRecordingReporter::WriteLine(message);
        // rfind with position 0 is a prefix test, and the count goes down only on matching lines:
        // with count 2 the cancel is requested on the second match, after that line is recorded. A
        // count of 0 or below never reaches zero here.
        if (message.rfind(FTrigger, 0) == 0 && --FCount == 0) {
            FCancel->Request();
        }
    }

  private:
    std::string FTrigger;
    int FCount;
    TCancelPtr FCancel;
};

// Lists regular files as paths relative to folder, sorted, so the lists compare element by element
// with the expected vectors; folders themselves are not listed.
std::vector<std::string> FilesBelow(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            names.push_back(fs::relative(entry.path(), folder).string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

class RestoreRun : public ::testing::Test {
  protected:
    // Builds the site and its database, backs it up once, keeps the dump taken after the backup as
    // Before and unzips the archive into Unpacked; every test restores this one archive.
    void SetUp() override {
        Options.FtpRetryDelay = std::chrono::milliseconds(50);
        // Three FTP connections, so uploads can run side by side.
        Hosting.Configure(Utils, 3);
        const std::string www = Hosting.Www();
        WriteFileBytes(www + "index.php", "<?php echo 'Pekařství';\n");
        // Change later writes text of the same length into this file and gives it an older time,
        // and the plan must still count it as Different.
        WriteFileBytes(www + "a/b.txt", "same size, older time");
        std::string binary;
        // 300000 bytes of the pattern (i * 7919) % 251, e.g. i = 1 gives 138, hold values 0 to 250
        // including non-text bytes; the upload check later expects more than 300000 bytes counted.
        for (unsigned i = 0; i < 300000; ++i) {
            binary += static_cast<char>((i * 7919u) % 251u);
        }
        WriteFileBytes(www + "img/logo.bin", binary);
        WriteFileBytes(www + "deep/x/y/z.txt", "deep inside");
        WriteFileBytes(www + "name with spaces.txt", "spaces");
        // Row 0 holds non-ASCII letters, a semicolon and a single quote (doubled in the literal),
        // so saving and loading the dump must keep quoting and statement boundaries.
        Hosting.Sql(
            "CREATE TABLE pages (id int PRIMARY KEY, title text) ENGINE=InnoDB; "
            "INSERT INTO pages VALUES (0, 'Pekařství ''a;b''');");
        // Ten INSERTs of 300 rows give ids 1 to 3000 (block 9 covers 2701 to 3000). Each title has
        // a semicolon, a newline (the SQL escape "\n") and 100 x's, which makes a dump large
        // enough to be loaded in several steps.
        for (int block = 0; block < 10; ++block) {
            std::string rows;
            for (int i = block * 300 + 1; i <= block * 300 + 300; ++i) {
                rows += std::string(rows.empty() ? "" : ",") + "(" + std::to_string(i) + ",'row " +
                        std::to_string(i) + ";\\n" + std::string(100, 'x') + "')";
            }
            Hosting.Sql("INSERT INTO pages VALUES " + rows);
        }

        const auto reporter = std::make_shared<TRecordingReporter>();
        // An empty ArchivePath means the backup did not finish; the reporter's log shows why.
        Archive = TFtpThread::Run(Utils, reporter, Regional, Options).ArchivePath;
        ASSERT_FALSE(Archive.empty()) << reporter->Log();
        Before = Hosting.Dump();
        const TProcessRun unzip =
            TProcessRun::Run({"/usr/bin/unzip", "-q", Archive, "-d", Unpacked.Path()});
        ASSERT_EQ(unzip.ExitCode, 0) << unzip.Err;
    }

    // Edits, deletes and adds files and rows.
    void Change() const {
        const std::string www = Hosting.Www();
        WriteFileBytes(www + "index.php", "<?php echo 'hacked, and longer';\n");
        WriteFileBytes(www + "a/b.txt", "SAME SIZE, OLDER TIME");
        const utimbuf old{1500000000, 1500000000};
        // The time of 1500000000 seconds is older than the one SetUp's write left.
        utime((www + "a/b.txt").c_str(), &old);
        fs::remove(www + "img/logo.bin");
        fs::remove_all(www + "deep");
        WriteFileBytes(www + "extra.txt", "the host's own");
        WriteFileBytes(www + "newdir/n.txt", "also the host's own");
        Hosting.Sql(
            "UPDATE pages SET title = 'changed' WHERE id = 0; DELETE FROM pages WHERE "
            "id = 7; INSERT INTO pages VALUES (9999, 'added');");
    }

    // Copies the plan out only when plan is given. cancel may be null, as the tests pass it when
    // no cancel is wanted.
    TRestoreResult Restore(std::shared_ptr<TRecordingReporter> reporter, TCancelPtr cancel,
                           TRestorePlan* plan = nullptr, TRestoreRequest request = {}) {
        TRestoreRun run(Utils, reporter, Regional, Options, cancel);
        // Always the archive SetUp made, whatever the caller put into the request.
        request.Archive = Archive;
        const TRestorePlan& made = run.Prepare(request);
        if (plan) {
            *plan = made;
        }
        return run.Execute();
    }

    // The host holds every file of the archive byte for byte, and the database is the one
    // of the backup.
    void ExpectRestored(const std::string& log) const {
        const std::string www = Hosting.Www();
        for (const std::string& name : FilesBelow(Unpacked.Path())) {
            // The dump goes into the database instead, so these entries are not compared as files.
            if (name.rfind("db/", 0) == 0) {
                continue;  // the dump goes into the database instead
            }
            EXPECT_EQ(ReadFileBytes(www + name), ReadFileBytes(Unpacked.Path() + name))
                << name << "\n"
                << log;
        }
        EXPECT_EQ(Hosting.Dump(), Before) << log;
        // Neither upload temporaries (the prefix TFtpUpload::TemporaryName gives) nor dump files
        // may stay on the host.
        for (const std::string& name : FilesBelow(www)) {
            EXPECT_EQ(name.find(".murno-part-"), std::string::npos) << name;
            EXPECT_FALSE(name.starts_with("db/") && name.ends_with(".sql"))
                << "left in the dump folder: " << name;
        }
        EXPECT_EQ(ReadFileBytes(www + "extra.txt"), "the host's own");
        EXPECT_EQ(ReadFileBytes(www + "newdir/n.txt"), "also the host's own");
    }

    // Full paths of the files next to the archive whose names contain "-pred-obnovou"; the tests
    // expect exactly one.
    std::vector<std::string> SavedDatabases() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(fs::path(Archive).parent_path())) {
            const std::string name = entry.path().filename().string();
            if (name.find("-pred-obnovou") != std::string::npos) {
                names.push_back(entry.path().string());
            }
        }
        return names;
    }

    THosting Hosting;
    TTempDir Config;
    TTempDir Data;
    TTempDir Unpacked;
    TdmUtils Utils{Config.Path(), Data.Path()};
    TRegionalSettings Regional = TRegionalSettings::FromSystem();
    TWorkerOptions Options;
    std::string Archive;
    std::string Before;
};

TEST_F(RestoreRun, PutsChangedFilesAndTheDatabaseBackAndKeepsWhatTheHostAdded) {
    Change();
    const auto reporter = std::make_shared<TRecordingReporter>();
    TRestorePlan plan;
    const TRestoreResult result = Restore(reporter, nullptr, &plan);
    const std::string log = reporter->Log();
    ASSERT_TRUE(result.Done) << result.Reason << "\n" << log;
    // New holds files of the archive missing on the host (the two Change removed), and Different
    // holds the two it edited; both are sorted.
    EXPECT_EQ(plan.New, (std::vector<std::string>{"deep/x/y/z.txt", "img/logo.bin"}));
    EXPECT_EQ(plan.Different, (std::vector<std::string>{"a/b.txt", "index.php"}));
    EXPECT_THAT(plan.Identical, Contains("name with spaces.txt"));
    EXPECT_EQ(plan.OnlyOnHost, (std::vector<std::string>{"extra.txt", "newdir/n.txt"}));
    ASSERT_TRUE(plan.Dump.has_value());
    // 4 = 2 new + 2 different; identical files are not uploaded.
    EXPECT_EQ(result.Files, 4u);
    ExpectRestored(log);
    // The uploads were counted as they went, to the last file of the plan.
    const auto uploads = reporter->Progress();
    // The last upload progress reporting all 4 files found must also report them all done, with
    // all their bytes.
    const auto last = std::find_if(uploads.rbegin(), uploads.rend(), [](const TProgress& p) {
        return p.Phase == TProgressPhase::Upload && p.FilesFound == 4;
    });
    ASSERT_NE(last, uploads.rend());
    EXPECT_EQ(last->FilesDone, 4);
    EXPECT_TRUE(last->TotalKnown);
    EXPECT_EQ(last->BytesDone, last->BytesFound);
    EXPECT_GT(last->BytesFound, 300000);
    // The times of the archive came along (MFMT): a second plan finds nothing to upload.
    const auto entries = TZipDirectory::Read(Archive);
    for (const std::string name : {"index.php", "deep/x/y/z.txt", "a/b.txt"}) {
        struct stat status {};
        ASSERT_EQ(stat((Hosting.Www() + name).c_str(), &status), 0);
        // For a/b.txt this also undoes the older time Change set.
        EXPECT_EQ(status.st_mtime, entries.at(name).ModTime) << name;
    }
    TRestoreRun again(Utils, std::make_shared<TRecordingReporter>(), Regional, Options);
    TRestoreRequest request;
    // "latest" makes the run choose the newest archive itself; ArchivePath shows it chose SetUp's.
    request.Archive = "latest";
    const TRestorePlan second = again.Prepare(request);
    EXPECT_EQ(again.ArchivePath(), Archive);
    EXPECT_TRUE(second.New.empty() && second.Different.empty()) << log;

    const auto saved = SavedDatabases();
    ASSERT_EQ(saved.size(), 1u) << log;
    EXPECT_EQ(saved[0], result.SavedDatabase);
    // Row 9999 existed only after Change, so the saved file holds the database as it was before
    // the restore.
    EXPECT_THAT(ReadFileBytes(saved[0]), HasSubstr("'added'"));
    EXPECT_THAT(reporter->Lines(), Contains(Texts::Restore::cDatabaseLoaded));
    // The record of the run, as a backup writes one.
    ASSERT_FALSE(result.LogPath.empty());
    EXPECT_THAT(ReadFileBytes(result.LogPath), HasSubstr(Texts::Restore::cRestoreStarts));
}

TEST_F(RestoreRun, ACancelDuringTheUploadsOrTheLoadThenARerunEndsInTheSameState) {
    // Many short database steps, so the load can be caught in the middle.
    Options.DatabaseStepSeconds = 0.05;  // many steps: the load can be caught in the middle
    struct TCase {
        const char* Name;
        std::string Trigger;
        int Count;
        bool LoadGoesOn;  // the rerun takes the load over where it stopped
    };
    // The first case cancels on the second line starting with the first prefix; the second case
    // cancels on the first line starting with the other.
    const TCase cases[] = {
        {"uploads", "Nahrávám ", 2, false},
        {"load", "Načítám databázi", 1, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Change();
        const auto cancel = std::make_shared<TCancel>();
        const auto first = std::make_shared<TCancellingReporter>(c.Trigger, c.Count, cancel);
        const TRestoreResult stopped = Restore(first, cancel);
        EXPECT_TRUE(stopped.Cancelled) << first->Log();
        EXPECT_FALSE(stopped.Done);
        // Even a cancelled run leaves no upload temporaries behind.
        for (const std::string& name : FilesBelow(Hosting.Www())) {
            EXPECT_EQ(name.find(".murno-part-"), std::string::npos) << name << first->Log();
        }
        const auto second = std::make_shared<TRecordingReporter>();
        const TRestoreResult result = Restore(second, nullptr);
        ASSERT_TRUE(result.Done) << result.Reason << "\n" << second->Log();
        // The rerun reports taking over an earlier load once when the cancel came during the load,
        // and never when it came during the uploads.
        EXPECT_EQ(second->LinesStartingWith("Databáze je z dřívějška načtena").size(),
                  c.LoadGoesOn ? 1u : 0u)
            << second->Log();
        ExpectRestored(first->Log() + second->Log());
    }
}

// Files put into another folder: all of them go there, as new files; the web folder and the
// database keep what the host changed.
TEST_F(RestoreRun, AnotherFolderGetsTheFilesAndTheWebFolderStaysAsItIs) {
    Change();
    const std::vector<std::string> changed = FilesBelow(Hosting.Www());
    const std::string changedIndex = ReadFileBytes(Hosting.Www() + "index.php");
    const std::string changedDatabase = Hosting.Dump();
    const auto reporter = std::make_shared<TRecordingReporter>();
    TRestoreRequest request;
    request.To = "/kopie/";
    request.Database = false;
    TRestorePlan plan;
    const TRestoreResult result = Restore(reporter, nullptr, &plan, request);
    ASSERT_TRUE(result.Done) << result.Reason << "\n" << reporter->Log();
    EXPECT_TRUE(plan.Different.empty() && plan.Identical.empty() && plan.OnlyOnHost.empty());

    // Www() ends in "/", so the first parent_path only drops the empty last part ("root/www/" to
    // "root/www") and the second gives the root; FTP's "/kopie/" lands beside "www/".
    const std::string copy = fs::path(Hosting.Www()).parent_path().parent_path() / "kopie/";
    std::vector<std::string> expected;
    for (const std::string& name : FilesBelow(Unpacked.Path())) {
        // Unlike ExpectRestored, only ".sql" files under "db/" are left out: other "db/" entries
        // count as files here.
        if (!name.starts_with("db/") || !name.ends_with(".sql")) {
            expected.push_back(name);
            EXPECT_EQ(ReadFileBytes(copy + name), ReadFileBytes(Unpacked.Path() + name)) << name;
        }
    }
    EXPECT_EQ(plan.New, expected);
    EXPECT_EQ(FilesBelow(copy), expected);
    EXPECT_EQ(FilesBelow(Hosting.Www()), changed);
    EXPECT_THAT(reporter->Lines(), Not(Contains(Texts::Restore::cDatabaseLoaded)));
    EXPECT_EQ(ReadFileBytes(Hosting.Www() + "index.php"), changedIndex);
    EXPECT_EQ(Hosting.Dump(), changedDatabase);
}

TEST(TemporaryName, KeepsTheEndingSoThatAScriptStaysAScript) {
    // The prefix goes in front, so the name keeps its ".php" ending.
    EXPECT_EQ(TFtpUpload::TemporaryName("wp-config.php"), ".murno-part-wp-config.php");
}

}  // namespace
