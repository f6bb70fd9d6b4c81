/*
 * End-to-end tests of the murno-backup executable, each run as a child process with HOME and
 * XDG_CONFIG_HOME pointed into a throwaway profile so that settings, archives and run records land
 * in a temporary folder. TCliProfile builds that environment and the command line; Run waits for
 * the tool and returns its exit code and both streams, while Start leaves it running for tests
 * that send signals. Tests that only set, read or reject settings need no server;
 * MurnoBackupRunTest configures a TSampleHosting site that has a dump script, and
 * MurnoBackupFtpTest configures a TFtpTestServer whose start switches inject faults. Every test
 * configures a profile before it runs a backup, and the FTP tests start their server before
 * Configure reads its address. SplitLines, Unstamped and RetryLines turn the streams into lines,
 * dropping each line's stamp up to its first ": ".
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TRunningProcess.h"
#include "backup/run/EBackupRunning.h"
#include "backup/run/TBackupLock.h"
#include "settings/SettingKeys.h"
#include "settings/TLocalTime.h"
#include "settings/TRegionalSettings.h"
#include "settings/TSettingsFile.h"
#include "settings/TTextFormat.h"
#include "settings/TdmUtils.h"
#include "support/TFtpTestServer.h"
#include "support/TProcessRun.h"
#include "support/TSampleHosting.h"
#include "support/TTempDir.h"
#include "support/TTmpfsMount.h"
#include "support/TZipCheck.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;

// Splits on '\n' only, so a '\r' stays in its line; a final newline adds no empty element, while
// an empty line inside the text does: "a\n\nb\n" gives {"a", "", "b"} and "" gives an empty
// vector.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A throwaway user account: the tool finds its settings and archives through HOME and
// XDG_CONFIG_HOME, exactly as the window does.
class TCliProfile {
  public:
    // The trailing slash lets every other path here be built by plain string concatenation.
    std::string Home() const { return FRoot / "home/"; }
    std::string CfgDir() const { return Home() + ".config/murno/"; }
    // The default archive folder: the tests expect an empty or unset TargetDir to print this path,
    // since XDG_DOCUMENTS_DIR is passed empty.
    std::string DataDir() const { return Home() + "Documents/Murno/"; }

    // Where the tests look for run records; the record note on standard error always starts with
    // this path.
    std::string LogsDir() const { return DataDir() + "logs/"; }

    // Waits for the tool to end; input is fed to its standard input, which is how --set-password
    // receives the password line.
    TProcessRun Run(const std::vector<std::string>& args, const std::string& input = "") const {
        return TProcessRun::Run(Argv(args), Env(), input);
    }

    // The tool running in the background, for tests that act while it runs.
    std::unique_ptr<TRunningProcess> Start(const std::vector<std::string>& args) const {
        // Same command line and environment as Run, but returns at once; the tests then use
        // WaitForOutput, Signal and Wait.
        return std::make_unique<TRunningProcess>(Argv(args), Env());
    }

    // The run records now in the logs folder.
    std::vector<std::string> Records() const {
        // Takes every entry of the logs folder, whatever its extension, and in directory order,
        // which is unspecified; a missing folder gives an empty list rather than an exception.
        std::vector<std::string> records;
        if (fs::exists(LogsDir())) {
            for (const auto& entry : fs::directory_iterator(LogsDir())) {
                records.push_back(entry.path().string());
            }
        }
        return records;
    }

    // EXPECT rather than ASSERT, so a failed --get is reported and its output is still returned;
    // the printed value keeps its trailing newline.
    std::string Get(const std::string& key) const {
        const TProcessRun run = Run({"--get", key});
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        return run.Out;
    }

    // Reads murno.ini directly, bypassing the tool, with "" for a missing key or file; the tests
    // use it to see the stored form of a password and that a rejected command stored nothing.
    std::string Stored(const char* key) const {
        return TSettingsFile(CfgDir() + "murno.ini").ReadString(SettingKeys::Section, key, "");
    }

  private:
    // MURNO_BACKUP_EXE comes from the build and goes first, as the program name.
    static std::vector<std::string> Argv(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {MURNO_BACKUP_EXE};
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }
    // Only these three variables are given; an empty XDG_DOCUMENTS_DIR makes the tool fall back to
    // Documents under HOME, as DataDir expects.
    std::map<std::string, std::string> Env() const {
        return {
            {"HOME", Home()}, {"XDG_CONFIG_HOME", Home() + ".config"}, {"XDG_DOCUMENTS_DIR", ""}};
    }

    // Each profile owns its own temporary root, so a fresh TCliProfile per case starts with no
    // settings, archives or records.
    TTempDir FRoot;
};

// Settings written with --set and read back with --get, each on a fresh profile.
struct TSetCase {
    // Applied in order on one profile, so a later assignment of the same key wins: "FtpAddress=a"
    // then "FtpAddress=b" reads back "b".
    std::vector<std::string> Set;  // KEY=VALUE assignments
    // Looked up without regard to case, as "backupscript" and "ftpconnections" show.
    std::string Key;
    std::string Printed;  // "{DATA}" stands for the profile's data folder
};

// Shows the defaults of unset keys and the tool's normalising: a blank FtpDir falls back to /www/,
// TargetDir gains a trailing slash and an empty one means the data folder, FtpProtocol is
// lowercased, and password keys print only whether they are set.
TEST(MurnoBackupCliTest, SetAndGetFollowTheDialogRules) {
    const std::vector<TSetCase> cases = {
        {{}, "FtpDir", "/www/\n"},
        {{"FtpDir=   "}, "FtpDir", "/www/\n"},
        {{"FtpDir=/public_html/"}, "FtpDir", "/public_html/\n"},
        {{"TargetDir=/srv/zalohy"}, "TargetDir", "/srv/zalohy/\n"},
        {{"TargetDir=/srv/zalohy/"}, "TargetDir", "/srv/zalohy/\n"},
        {{"TargetDir="}, "TargetDir", "{DATA}\n"},
        {{}, "TargetDir", "{DATA}\n"},
        {{"ftpaddress=ftp.example.invalid"}, "FtpAddress", "ftp.example.invalid\n"},
        {{"BackupScript=https://example.invalid/z.php?a=b"},
         "backupscript",
         "https://example.invalid/z.php?a=b\n"},
        {{"FtpAddress=a", "FtpAddress=b"}, "FtpAddress", "b\n"},
        {{}, "top", "20\n"},
        {{}, "FtpPassword", "nenastaveno\n"},
        {{}, "FtpConnections", "4\n"},
        {{"FtpConnections=10"}, "ftpconnections", "10\n"},
        {{}, "FtpProtocol", "auto\n"},
        {{"FtpProtocol=FTPS"}, "FtpProtocol", "ftps\n"},
        {{}, "Retries", "5\n"},
        {{"Retries=0"}, "Retries", "0\n"},
        {{}, "KeepArchives", "0\n"},
        {{"KeepArchives=30"}, "KeepArchives", "30\n"},
    };
    // A new profile per case, so no assignment of an earlier case leaks into the next.
    for (const auto& c : cases) {
        TCliProfile profile;
        for (const auto& assignment : c.Set) {
            const TProcessRun set = profile.Run({"--set", assignment});
            EXPECT_EQ(set.ExitCode, 0) << assignment << ": " << set.Err;
        }
        std::string printed = c.Printed;
        // Only a value that is exactly "{DATA}\n" is replaced; the data folder differs per
        // profile, so it cannot be written into the table.
        if (printed == "{DATA}\n") {
            printed = profile.DataDir() + "\n";
        }
        EXPECT_EQ(profile.Get(c.Key), printed) << "after --set " << ::testing::PrintToString(c.Set);
    }
}

// Both password keys go through --set-password, each on its own profile.
TEST(MurnoBackupCliTest, SetPasswordStoresOnlyTheEncodedForm) {
    for (const std::string key : {"FtpPassword", "BackupPassword"}) {
        TCliProfile profile;
        const std::string password = "Žluťoučké heslo 1";
        // Sent with CR LF: the decode check below expects the stored password without the '\r', so
        // the tool must drop it from the line.
        const TProcessRun set = profile.Run({"--set-password", key}, password + "\r\n");
        ASSERT_EQ(set.ExitCode, 0) << set.Err;
        // --get of a password key prints a fixed status word instead of the value.
        EXPECT_EQ(profile.Get(key), "nastaveno\n");

        // The stored form must exist and, per the next line, must not contain the plain password
        // anywhere in murno.ini.
        const std::string stored = profile.Stored(key.c_str());
        EXPECT_NE(stored, "");
        EXPECT_EQ(ReadFileBytes(profile.CfgDir() + "murno.ini").find(password), std::string::npos);
        // Compared without printing: a failure must not show the password.
        EXPECT_TRUE(TdmUtils(profile.CfgDir(), profile.DataDir()).FromFish(stored) == password);
        // Neither the confirmation on standard output nor anything on standard error may repeat
        // the password.
        EXPECT_EQ(set.Out.find(password), std::string::npos);
        EXPECT_EQ(set.Err.find(password), std::string::npos);
    }
}

// Input is fed to standard input; ErrorPart need only appear somewhere on standard error.
struct TUsageCase {
    std::vector<std::string> Args;
    std::string Input;
    std::string ErrorPart;
};

// Every rejected command line ends with status 2, names the problem, points to --help, prints
// nothing on standard output and leaves no murno.ini at all, so rejection comes before any write.
// "top" is readable by --get but not settable, a password given through --set is refused, and
// control characters are refused in every text key, including a CR LF that could add a second line
// to the settings file.
TEST(MurnoBackupCliTest, UnusableCommandLinesExitWithTwo) {
    const std::vector<TUsageCase> cases = {
        {{"--bogus"}, "", "Neznámá volba „--bogus“"},
        {{"zalohuj"}, "", "Neznámá volba „zalohuj“"},
        {{"--get"}, "", "Nesprávný počet argumentů volby „--get“"},
        {{"--set", "a=b", "c=d"}, "", "Nesprávný počet argumentů volby „--set“"},
        {{"--trust-server", "x"}, "", "Nesprávný počet argumentů volby „--trust-server“"},
        {{"--version", "x"}, "", "Nesprávný počet argumentů volby „--version“"},
        {{"--set", "Bogus=1"}, "", "Neznámý klíč nastavení „Bogus“"},
        {{"--set", "tajneheslo"}, "", "KLÍČ=HODNOTA"},
        {{"--set", "top=5"}, "", "Neznámý klíč nastavení „top“"},
        {{"--set", "FtpPassword=tajne"}, "", "--set-password"},
        {{"--get", "Bogus"}, "", "Neznámý klíč nastavení „Bogus“"},
        {{"--set-password", "FtpAddress"}, "heslo\n", "Neznámý klíč hesla „FtpAddress“"},
        {{"--set-password", "FtpPassword"}, "", "chybí řádek s heslem"},
        {{"--set", "FtpConnections=0"}, "", "„FtpConnections“ musí být celé číslo od 1 do 10."},
        {{"--set", "FtpConnections=11"}, "", "„FtpConnections“ musí být celé číslo od 1 do 10."},
        {{"--set", "Retries=-1"}, "", "„Retries“ musí být celé číslo od 0 do 100."},
        {{"--set", "KeepArchives=tajne"}, "", "„KeepArchives“ musí být celé číslo od 0 do 10000."},
        {{"--set", "FtpProtocol=scp"},
         "",
         "„FtpProtocol“ musí být jedna z: auto, ftp, ftps, sftp."},
        {{"--set", "FtpAddress=ftp.cz\r\nFtpPassword=tajne"},
         "",
         "„FtpAddress“ obsahuje řídicí znaky"},
        {{"--set", "BackupScript=tajne\t"}, "", "„BackupScript“ obsahuje řídicí znaky"},
        {{"--set", "FtpDir=/www/tajne\x7F"}, "", "„FtpDir“ obsahuje řídicí znaky"},
        {{"--set", "TargetDir=\x1Btajne"}, "", "„TargetDir“ obsahuje řídicí znaky"},
    };
    for (const auto& c : cases) {
        TCliProfile profile;
        const TProcessRun run = profile.Run(c.Args, c.Input);
        // The option alone names the case: the arguments may hold a password.
        const std::string args = c.Args.front() + " (case " + c.ErrorPart + ")";
        EXPECT_EQ(run.ExitCode, 2) << args;
        EXPECT_NE(run.Err.find(c.ErrorPart), std::string::npos) << args << ": " << run.Err;
        EXPECT_NE(run.Err.find("murno-backup --help"), std::string::npos) << args;
        EXPECT_EQ(run.Out, "") << args;
        // Several cases carry "tajne" inside a value; the error must describe the problem without
        // echoing that value back.
        EXPECT_EQ(run.Err.find("tajne"), std::string::npos) << "a password was repeated back";
        EXPECT_EQ(profile.Stored(SettingKeys::FtpPassword), "") << args;
        EXPECT_EQ(profile.Stored(SettingKeys::FtpAddress), "") << args;
        // Stronger than the two checks above: the settings file is not even created by a refused
        // command.
        EXPECT_FALSE(std::filesystem::exists(profile.CfgDir() + "murno.ini")) << args;
    }
}

// The help must list the main options, the keys and the meaning of status 3, which
// FailedRunsExitWithTheirStatus gets when another backup holds the lock.
TEST(MurnoBackupCliTest, HelpAndVersion) {
    TCliProfile profile;
    const TProcessRun help = profile.Run({"--help"});
    EXPECT_EQ(help.ExitCode, 0);
    for (const char* part : {"--set KLÍČ=HODNOTA", "--set-password", "--get", "--version",
                             "FtpAddress", "BackupPassword", "3 jiná záloha"}) {
        EXPECT_NE(help.Out.find(part), std::string::npos) << part;
    }
    const TProcessRun version = profile.Run({"--version"});
    EXPECT_EQ(version.ExitCode, 0);
    // MURNO_VERSION comes from the build, so the version line follows it without change.
    EXPECT_EQ(version.Out, std::string("murno-backup ") + MURNO_VERSION + "\n");
}

// The window's check, in its order: the first missing value decides the message.
TEST(MurnoBackupCliTest, MissingFtpSettingsExitWithTwo) {
    // Password tells whether an FTP password is stored; Message is the whole expected standard
    // error, without a stamp.
    const struct {
        std::vector<std::string> Set;
        bool Password;
        std::string Message;
    } cases[] = {
        {{}, true, "Zadejte, prosím, v nastavení správnou adresu FTP serveru"},
        {{"FtpUserName=u"}, true, "Zadejte, prosím, v nastavení správnou adresu FTP serveru"},
        {{"FtpAddress=127.0.0.1"},
         true,
         "Zadejte, prosím, v nastavení správného  uživatele pro FTP"},
        {{"FtpAddress=127.0.0.1", "FtpUserName=u"},
         false,
         "Zadejte, prosím, v nastavení heslo pro přístup k FTP serveru"},
    };
    // The check goes address, then user, then password: setting only the user still reports the
    // address, and setting address and user without a password reports the password.
    for (const auto& c : cases) {
        TCliProfile profile;
        for (const auto& assignment : c.Set) {
            ASSERT_EQ(profile.Run({"--set", assignment}).ExitCode, 0);
        }
        if (c.Password) {
            ASSERT_EQ(profile.Run({"--set-password", "FtpPassword"}, "x\n").ExitCode, 0);
        }
        // No arguments starts a backup of the default profile; the settings check stops it before
        // any connection.
        const TProcessRun run = profile.Run({});
        EXPECT_EQ(run.ExitCode, 2) << c.Message;
        EXPECT_EQ(run.Err, c.Message + "\n");
        EXPECT_EQ(run.Out, "");
    }
}

// Runs against TSampleHosting, whose site also has a backup script that writes a database dump the
// run downloads and then deletes from the server.
class MurnoBackupRunTest : public ::testing::Test {
  protected:
    // The sample site's owner, configured the way a user would.
    void Configure(const std::string& ftpPassword, const std::string& scriptPassword,
                   const std::vector<std::string>& global = {}) {
        const std::vector<std::string> assignments = {
            "FtpAddress=" + Hosting.FtpAddress(),
            std::string("FtpUserName=") + TSampleHosting::cFtpUser,
            std::string("FtpDir=") + TSampleHosting::cFtpDir,
            "BackupScript=" + Hosting.ScriptUrl(),
            std::string("DbBackupDir=") + TSampleHosting::cDumpDir,
        };
        // Puts the global options (such as --config and a folder) before every command, so all
        // settings and passwords go to the same settings folder.
        const auto with = [&global](std::vector<std::string> args) {
            args.insert(args.begin(), global.begin(), global.end());
            return args;
        };
        for (const auto& assignment : assignments) {
            ASSERT_EQ(Profile.Run(with({"--set", assignment})).ExitCode, 0) << assignment;
        }
        // Passwords reach the tool only through standard input, one line each, never on the
        // command line.
        ASSERT_EQ(Profile.Run(with({"--set-password", "FtpPassword"}), ftpPassword + "\n").ExitCode,
                  0);
        ASSERT_EQ(
            Profile.Run(with({"--set-password", "BackupPassword"}), scriptPassword + "\n").ExitCode,
            0);
    }

    // Counts only entries directly in the data folder whose extension is exactly ".zip": "x.ZIP"
    // and "x.zip.bak" are not counted, and nothing in subfolders is.
    std::vector<std::string> Archives() const {
        std::vector<std::string> archives;
        if (fs::exists(Profile.DataDir())) {
            for (const auto& entry : fs::directory_iterator(Profile.DataDir())) {
                if (entry.path().extension() == ".zip") {
                    archives.push_back(entry.path().string());
                }
            }
        }
        return archives;
    }

    // Checks both sample passwords against both streams; used after every kind of run, failed ones
    // included.
    void ExpectNoPasswords(const TProcessRun& run) {
        for (const char* password :
             {TSampleHosting::cFtpPassword, TSampleHosting::cScriptPassword}) {
            EXPECT_EQ(run.Out.find(password), std::string::npos);
            EXPECT_EQ(run.Err.find(password), std::string::npos);
        }
    }

    // Declared before Profile, so the hosting is built first and destroyed last.
    TSampleHosting Hosting;
    TCliProfile Profile;
};

TEST_F(MurnoBackupRunTest, WritesTheArchiveAndAStampedLog) {
    Configure(TSampleHosting::cFtpPassword, TSampleHosting::cScriptPassword);
    // Dates are taken before and after the run, so a run that crosses midnight still matches one
    // of them.
    const TRegionalSettings rs = TRegionalSettings::FromSystem();
    const std::string dateBefore = TTextFormat::FormatDate(rs, TLocalTime::Now());
    const TProcessRun run = Profile.Run({});
    const std::string dateAfter = TTextFormat::FormatDate(rs, TLocalTime::Now());

    ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    EXPECT_EQ(run.Err, "");
    ExpectNoPasswords(run);
    const auto lines = SplitLines(run.Out);
    ASSERT_GE(lines.size(), 10u);
    for (const auto& line : lines) {
        // The archive path stands alone on its line and starts with the data folder, so such a
        // line carries no stamp.
        const bool archivePathLine = line.rfind(Profile.DataDir(), 0) == 0;
        EXPECT_TRUE(line.empty() || archivePathLine || line.rfind(dateBefore, 0) == 0 ||
                    line.rfind(dateAfter, 0) == 0)
            << "line without time stamp: " << line;
    }
    EXPECT_NE(lines.front().find(": Zálohování začíná ..."), std::string::npos) << lines.front();
    // The completion line is second to last because the record note follows it.
    EXPECT_NE(lines[lines.size() - 2].find(": Záloha dat byla dokončena"), std::string::npos)
        << lines[lines.size() - 2];
    // The dump written on the host is removed from the FTP server after download; Hosting.Dumps()
    // being empty below checks the effect.
    EXPECT_NE(run.Out.find(": Mažu zálohy DB z FTP\n"), std::string::npos);

    // The last line says where the run's record is; the record holds the same lines.
    const auto records = Profile.Records();
    ASSERT_EQ(records.size(), 1u);
    // The record is named with this prefix and the .log extension, and there is exactly one after
    // one run.
    EXPECT_EQ(fs::path(records[0]).filename().string().rfind("pekarstvi-", 0), 0u) << records[0];
    EXPECT_EQ(fs::path(records[0]).extension(), ".log");
    const std::string recordNote = ": Záznam běhu: " + records[0];
    // An "ends with" test: the distance from the last match to the end equals the note's size only
    // when the note ends the line, e.g. 80 - 50 == 30 for a 30-byte note found at 50.
    EXPECT_EQ(lines.back().size() - lines.back().rfind(recordNote), recordNote.size())
        << lines.back();
    const auto recorded = SplitLines(ReadFileBytes(records[0]));
    // One line fewer than the output: the record holds every line but the note that names the
    // record itself.
    ASSERT_EQ(recorded.size(), lines.size() - 1);
    for (size_t i = 0; i < recorded.size(); ++i) {
        // The two copies of a line may have been stamped a second apart.
        const size_t shown = lines[i].find(": "), kept = recorded[i].find(": ");
        EXPECT_EQ(lines[i].substr(shown == std::string::npos ? 0 : shown),
                  recorded[i].substr(kept == std::string::npos ? 0 : kept));
    }

    const auto archives = Archives();
    ASSERT_EQ(archives.size(), 1u) << run.Out;
    // The archive message spreads over two lines; the path stands alone on the second.
    EXPECT_NE(run.Out.find(": Data byla zkomprimována do \n" + archives[0] + "\n"),
              std::string::npos);
    // Exactly one dump was written by the script during this run, and the archive must hold the
    // site plus that dump.
    const auto dumps = Hosting.WrittenDumps();
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_EQ(TSampleHosting::ArchiveContents(archives[0]), Hosting.ExpectedArchive(dumps[0]));
    EXPECT_TRUE(Hosting.Dumps().empty());
    // The download folder under the data folder must be gone after a successful run.
    EXPECT_FALSE(fs::exists(Profile.DataDir() + "tmp"));
}

// A later run copies the files the previous archive holds unchanged; --full downloads
// everything again. Each archive holds the whole site.
TEST_F(MurnoBackupRunTest, LaterRunsCopyUnchangedFilesUnlessFullIsAsked) {
    Configure(TSampleHosting::cFtpPassword, TSampleHosting::cScriptPassword);
    // Files changed long before the listing: their listed times tell.
    const std::time_t old = std::time(nullptr) - 10 * 24 * 3600;
    for (const auto& entry : fs::recursive_directory_iterator(Hosting.WebFolder())) {
        // The first entry sets the access time, the second the modification time; flags 0 follow
        // symbolic links.
        const timespec times[2] = {{old, 0}, {old, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, entry.path().c_str(), times, 0), 0);
    }
    struct TCase {
        std::vector<std::string> Args;
        bool Reused;
    };
    // First run downloads everything, the second reuses the first archive's copies, and --full,
    // with or without --quiet, downloads again.
    const TCase cases[] = {
        {{}, false}, {{}, true}, {{"--full"}, false}, {{"--quiet", "--full"}, false}};
    // The names order by their stamps only within a day, so the newest goes by its time.
    const auto newest = [](const std::vector<std::string>& paths) {
        return *std::max_element(paths.begin(), paths.end(), [](auto& a, auto& b) {
            return fs::last_write_time(a) < fs::last_write_time(b);
        });
    };
    std::size_t runs = 0;
    std::vector<std::string> seenDumps;
    for (const TCase& c : cases) {
        const TProcessRun run = Profile.Run(c.Args);
        ++runs;
        ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
        // Runs within one second share a record; this run's part starts at its first line.
        const std::string record = ReadFileBytes(newest(Profile.Records()));
        // rfind takes the last start marker, so when two runs share one record only this run's
        // lines are searched.
        const std::string log = record.substr(record.rfind(": Zálohování začíná"));
        EXPECT_EQ(log.find(": Převzato z předchozí zálohy: /www/index.html\n") != std::string::npos,
                  c.Reused)
            << log;
        EXPECT_EQ(log.find(": Stahuji /www/index.html\n") != std::string::npos, !c.Reused) << log;
        const auto archives = Archives();
        // Each run adds one archive: with KeepArchives at its default 0 none are removed, so after
        // the third run there are three.
        ASSERT_EQ(archives.size(), runs);
        const auto dumps = Hosting.WrittenDumps();
        ASSERT_EQ(dumps.size(), runs);
        // Dump names end in a random token: this run's dump is the one not seen before.
        const auto fresh = std::find_if(dumps.begin(), dumps.end(), [&](const std::string& dump) {
            return std::find(seenDumps.begin(), seenDumps.end(), dump) == seenDumps.end();
        });
        ASSERT_NE(fresh, dumps.end());
        seenDumps.push_back(*fresh);
        // A reused file must leave the archive equal to a fresh download; the newest archive is
        // compared with this run's dump.
        EXPECT_EQ(TSampleHosting::ArchiveContents(newest(archives)),
                  Hosting.ExpectedArchive(*fresh));
    }
}

// HoldLock makes the test hold the backup lock during the run; for that case ErrLines[0] is the
// whole expected standard error, otherwise each entry is a line prefix.
struct TFailureCase {
    const char* Name;
    std::string FtpPassword;
    std::string ScriptPassword;
    bool HoldLock;
    int ExitCode;
    std::string OutPart;                // expected in the log
    std::vector<std::string> ErrLines;  // standard error, line by line after the stamp
};

// Standard error's lines without their time stamps.
std::vector<std::string> Unstamped(const std::string& text) {
    std::vector<std::string> lines;
    for (const auto& line : SplitLines(text)) {
        const size_t stamp = line.find(": ");
        lines.push_back(stamp == std::string::npos ? line : line.substr(stamp + 2));
    }
    return lines;
}

TEST_F(MurnoBackupRunTest, FailedRunsExitWithTheirStatus) {
    const std::vector<TFailureCase> cases = {
        {"wrong script password",
         TSampleHosting::cFtpPassword,
         "spatne",
         false,
         1,
         ": Záloha databáze se nepovedla! Špatně zadané heslo?\n",
         {"Záloha databáze se nepovedla! Špatně zadané heslo?",
          "Script nevrátil název souboru se zálohou: ", "Záznam běhu: "}},
        {"wrong FTP password",
         "spatne",
         TSampleHosting::cScriptPassword,
         false,
         1,
         ": Kritická chyba: ",
         {"Kritická chyba: ", "Záznam běhu: "}},
        {"another backup running",
         TSampleHosting::cFtpPassword,
         TSampleHosting::cScriptPassword,
         true,
         3,
         "",
         {EBackupRunning().what()}},
    };
    for (const auto& c : cases) {
        // The same profile is reconfigured for each case; --set and --set-password overwrite the
        // previous case's values.
        Configure(c.FtpPassword, c.ScriptPassword);
        // Created first so that the lock of the third case has a folder to be taken in.
        fs::create_directories(Profile.DataDir());
        // The optional lock is released when it leaves scope at the end of the iteration, so the
        // next case can run.
        std::optional<TBackupLock> lock;
        if (c.HoldLock) {
            lock.emplace(Profile.DataDir());
        }
        const TProcessRun run = Profile.Run({});
        EXPECT_EQ(run.ExitCode, c.ExitCode) << c.Name << "\n" << run.Out << run.Err;
        if (c.HoldLock) {
            EXPECT_EQ(run.Out, "") << c.Name;
            // A held lock gives the exception's message alone, with no stamp and no record note,
            // since the run never started.
            EXPECT_EQ(run.Err, c.ErrLines[0] + "\n") << c.Name;
        } else {
            EXPECT_NE(run.Out.find(c.OutPart), std::string::npos) << c.Name << "\n" << run.Out;
            // Only the failure goes to standard error, so that cron mails the reason alone;
            // the output keeps the whole log.
            const auto errLines = Unstamped(run.Err);
            ASSERT_EQ(errLines.size(), c.ErrLines.size()) << c.Name << "\n" << run.Err;
            for (size_t i = 0; i < errLines.size(); ++i) {
                EXPECT_EQ(errLines[i].rfind(c.ErrLines[i], 0), 0u) << c.Name << ": " << errLines[i];
                EXPECT_NE(run.Out.find(errLines[i]), std::string::npos) << c.Name;
            }
            const std::string note = "Záznam běhu: " + Profile.LogsDir();
            ASSERT_EQ(errLines.back().rfind(note, 0), 0u) << c.Name;
            // note.size() - LogsDir().size() is the byte length of the prefix "Záznam běhu: ", so
            // the substring is the whole record path starting at the logs folder.
            const std::string record =
                errLines.back().substr(note.size() - Profile.LogsDir().size());
            EXPECT_NE(ReadFileBytes(record).find(c.OutPart), std::string::npos) << c.Name;
        }
        // No failure leaves an archive or the download folder behind.
        EXPECT_TRUE(Archives().empty()) << c.Name;
        EXPECT_FALSE(fs::exists(Profile.DataDir() + "tmp")) << c.Name;
        ExpectNoPasswords(run);
    }
}

TEST_F(MurnoBackupRunTest, QuietPrintsNothingUnlessTheRunFails) {
    Configure(TSampleHosting::cFtpPassword, TSampleHosting::cScriptPassword);
    const TProcessRun ok = Profile.Run({"--quiet"});
    EXPECT_EQ(ok.ExitCode, 0) << ok.Err;
    EXPECT_EQ(ok.Out, "");
    EXPECT_EQ(ok.Err, "");
    // Quiet only silences the terminal: the archive and the record with its completion line are
    // still written.
    EXPECT_EQ(Archives().size(), 1u);
    ASSERT_EQ(Profile.Records().size(), 1u);
    EXPECT_NE(ReadFileBytes(Profile.Records()[0]).find(": Záloha dat byla dokončena\n"),
              std::string::npos);

    // Reconfigured with a wrong FTP password, so the second quiet run fails after the first
    // succeeded.
    Configure("spatne", TSampleHosting::cScriptPassword);
    const TProcessRun failed = Profile.Run({"--quiet"});
    EXPECT_EQ(failed.ExitCode, 1);
    EXPECT_EQ(failed.Out, "");
    const auto err = Unstamped(failed.Err);
    // A failed quiet run prints exactly two lines on standard error: the fatal error and the
    // record note.
    ASSERT_EQ(err.size(), 2u) << failed.Err;
    EXPECT_EQ(err[0].rfind("Kritická chyba: ", 0), 0u) << err[0];
    EXPECT_EQ(err[1].rfind("Záznam běhu: " + Profile.LogsDir(), 0), 0u) << err[1];
    ExpectNoPasswords(failed);
}

// Only the archives this profile wrote count, oldest first: files named like its archives
// (another profile's of the same user, older or newer stamps) and foreign files stay.
TEST_F(MurnoBackupRunTest, KeepArchivesRemovesOnlyThisProfilesOldestArchives) {
    Configure(TSampleHosting::cFtpPassword, TSampleHosting::cScriptPassword);
    // With KeepArchives=2 the third run must remove the first run's archive.
    ASSERT_EQ(Profile.Run({"--set", "KeepArchives=2"}).ExitCode, 0);
    // Names made the way the tool makes them, in the regional settings it runs with.
    const TRegionalSettings rs = TRegionalSettings::FromSystem();
    // The stamp fields other than the year are the same for every name, so the names differ only
    // in user, year and extension.
    const auto name = [&rs](const std::string& user, int year, const char* extension = ".zip") {
        return user + "-" + TTextFormat::ArchiveStamp(rs, {year, 3, 4, 5, 6, 7, 0}) + extension;
    };
    const std::string user = TSampleHosting::cFtpUser;
    // Names like this profile's archives but not written by it, older and newer, plus names of
    // other users, other extensions and other shapes; none of them may be removed.
    const std::vector<std::string> foreign = {
        name(user, 2020),
        name(user, 2021),
        name(user, 2099),
        name("jiny", 2010),
        name(user, 2011, ".ZIP"),
        name(user, 2012, ".zip.bak"),
        name(user + "-x", 2013),
        name(user, 2014, ".log"),
        user + ".zip",
        user + "-zaloha.zip",
        "zaloha.zip",
    };
    fs::create_directories(Profile.DataDir());
    for (const auto& file : foreign) {
        WriteFileBytes(Profile.DataDir() + file, "foreign");
    }
    // Own archives are found as the .zip files that appear during a run, so foreign files never
    // enter this list.
    std::vector<std::string> own;
    for (int i = 0; i < 3; ++i) {
        const auto before = Archives();
        const TProcessRun run = Profile.Run({});
        ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
        EXPECT_EQ(run.Err, "");
        for (const auto& archive : Archives()) {
            if (std::find(before.begin(), before.end(), archive) == before.end()) {
                own.push_back(archive);
            }
        }
        // One new own archive per run; the list keeps the first one even after it is removed from
        // disk.
        ASSERT_EQ(own.size(), static_cast<std::size_t>(i + 1));
        // The third run removes the first run's archive, and only that.
        EXPECT_EQ(run.Out.find(": Mažu starou zálohu ") != std::string::npos, i == 2) << run.Out;
        if (i == 2) {
            EXPECT_NE(run.Out.find(": Mažu starou zálohu " + own[0] + "\n"), std::string::npos)
                << run.Out;
        }
    }
    EXPECT_FALSE(fs::exists(own[0]));
    EXPECT_TRUE(fs::exists(own[1]));
    EXPECT_TRUE(fs::exists(own[2]));
    for (const auto& file : foreign) {
        EXPECT_EQ(ReadFileBytes(Profile.DataDir() + file), "foreign") << file;
    }
    // The two newest own archives and the eight foreign ".zip" files.
    EXPECT_EQ(Archives().size(), 10u);
}

TEST_F(MurnoBackupRunTest, ConfigFolderHoldsTheProfile) {
    TTempDir sites;
    const std::string dir = sites / "web-a";
    // Every set and password goes with --config and the folder, which is created by the tool.
    Configure(TSampleHosting::cFtpPassword, TSampleHosting::cScriptPassword, {"--config", dir});
    for (const char* file : {"murno.ini", "murno.key"}) {
        EXPECT_TRUE(fs::exists(dir + "/" + file)) << file;
        EXPECT_FALSE(fs::exists(Profile.CfgDir() + file)) << file;
    }
    // "--config=dir" is accepted as well as "--config dir".
    EXPECT_EQ(Profile.Run({"--config=" + dir, "--get", "FtpUserName"}).Out,
              std::string(TSampleHosting::cFtpUser) + "\n");
    // The default profile has no user name, so --get prints just a newline.
    EXPECT_EQ(Profile.Get("FtpUserName"), "\n");
    // Archives and records still go where the profile says: here the data folder.
    EXPECT_EQ(Profile.Run({"--config", dir, "--get", "TargetDir"}).Out, Profile.DataDir() + "\n");

    // Only the settings move to the folder; archives and records still go to the data folder.
    const TProcessRun run = Profile.Run({"--quiet", "--config", dir});
    ASSERT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(Archives().size(), 1u);
    EXPECT_EQ(Profile.Records().size(), 1u);
    // The run did not create settings in the default folder either.
    EXPECT_FALSE(fs::exists(Profile.CfgDir() + "murno.ini"));
    // The same tool without the folder finds no settings.
    EXPECT_EQ(Profile.Run({}).ExitCode, 2);

    // --config without a value is a usage error with status 2.
    const TProcessRun missing = Profile.Run({"--config"});
    EXPECT_EQ(missing.ExitCode, 2);
    EXPECT_NE(missing.Err.find("Volba --config očekává složku nastavení."), std::string::npos);
}

// A site on a test FTP server, without a dump script.
class MurnoBackupFtpTest : public ::testing::Test {
  protected:
    void Configure() { Configure(Profile); }
    // Takes a profile so tests that need a fresh profile per case can configure it the same way;
    // no backup script is set, so runs only download files.
    void Configure(const TCliProfile& profile) {
        const std::vector<std::string> assignments = {
            "FtpAddress=" + Server.Address(),
            std::string("FtpUserName=") + TFtpTestServer::User,
            "FtpDir=/www/",
        };
        for (const auto& assignment : assignments) {
            ASSERT_EQ(profile.Run({"--set", assignment}).ExitCode, 0) << assignment;
        }
        ASSERT_EQ(profile
                      .Run({"--set-password", "FtpPassword"},
                           std::string(TFtpTestServer::Password) + "\n")
                      .ExitCode,
                  0);
    }

    // True when another backup could start now.
    bool LockFree() const {
        // Taking the lock succeeds only when no other holder exists; the lock is released as it
        // leaves scope, and exceptions other than EBackupRunning propagate.
        try {
            TBackupLock lock(Profile.DataDir());
            return true;
        } catch (const EBackupRunning&) {
            return false;
        }
    }

    TFtpTestServer Server;
    TCliProfile Profile;
};

// A name from the server can neither draw on the terminal nor forge lines in the record.
TEST_F(MurnoBackupFtpTest, ControlBytesInNamesAreEscaped) {
    // Names with escape sequences, a bell and other control bytes, next to an ordinary name.
    Server.AddFile("www/zly\x1b[2J\x1b]0;titulek\x07nazev.txt", "x");
    Server.AddFile("www/ridici\x01\x7f.txt", "y");
    Server.AddFile("www/obycejny.txt", "z");
    Server.Start();
    Configure();
    const TProcessRun run = Profile.Run({});
    ASSERT_EQ(Profile.Records().size(), 1u);
    const std::string record = ReadFileBytes(Profile.Records()[0]);
    // The terminal output and the record both show each control byte as a lowercase \xNN escape.
    for (const std::string* text : {&run.Out, &record}) {
        EXPECT_NE(text->find(": Stahuji /www/zly\\x1b[2J\\x1b]0;titulek\\x07nazev.txt\n"),
                  std::string::npos)
            << *text;
        EXPECT_NE(text->find(": Stahuji /www/ridici\\x01\\x7f.txt\n"), std::string::npos);
        // None of these raw bytes may appear, not even a carriage return that could overwrite a
        // line on the terminal.
        for (const char raw : {'\x1b', '\x01', '\x07', '\x7f', '\r'}) {
            EXPECT_EQ(text->find(raw), std::string::npos) << static_cast<int>(raw);
        }
    }
    EXPECT_EQ(run.Err.find('\x1b'), std::string::npos);
}

// SIGHUP, SIGINT and SIGTERM end the run after its clean-up by the same signal, so that the
// shell and cron see 129, 130 and 143.
TEST_F(MurnoBackupFtpTest, ASignalEndsTheRunByTheSameSignal) {
    // Six small files and a reply delay of 150 keep the run going long enough for the signal to
    // arrive mid-transfer.
    for (int i = 0; i < 6; ++i) {
        Server.AddFile("www/soubor" + std::to_string(i) + ".txt", std::string(1000, 'a'));
    }
    Server.Start({"--reply-delay-ms", "150"});  // a run of a few seconds
    Configure();
    // The three signals run one after another on one profile, so each run must leave the lock free
    // and the download folder gone for the next.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        const auto process = Profile.Start({});
        // Waits for the connected message before signalling, so the signal lands during the
        // transfer and not at start-up.
        ASSERT_TRUE(process->WaitForOutput(": Připojeno k ", 20000)) << signal;
        process->Signal(signal);
        const TRunningProcess::TEnd end = process->Wait(120);
        // Ending by the same signal lets the shell compute 128 plus its number: 143 for SIGTERM,
        // 130 for SIGINT, 129 for SIGHUP.
        EXPECT_EQ(end.Signal, signal) << "exit code " << end.ExitCode << "\n" << end.Out << end.Err;
        // The record note being the last line shows the clean-up ran before the program ended.
        EXPECT_NE(Unstamped(end.Err).back().rfind("Záznam běhu: " + Profile.LogsDir(), 0),
                  std::string::npos)
            << end.Err;
        EXPECT_FALSE(fs::exists(Profile.DataDir() + "tmp")) << signal;
        EXPECT_TRUE(LockFree()) << signal;
    }
}

// A second signal does not wait for the clean-up: here the first one cannot end a transfer
// that never answers, the second ends the program at once.
TEST_F(MurnoBackupFtpTest, ASecondSignalEndsTheProgramAtOnce) {
    Server.AddFile("www/velky.bin", std::string(100000, 'b'));
    // The server never answers RETR, so the download of velky.bin hangs.
    Server.Start({"--stall-reply", "RETR"});
    Configure();
    const auto process = Profile.Start({});
    ASSERT_TRUE(process->WaitForOutput(": Stahuji /www/velky.bin", 20000));
    process->Signal(SIGTERM);
    // The pause lets the first signal be taken in before the second arrives.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto second = std::chrono::steady_clock::now();
    process->Signal(SIGTERM);
    const TRunningProcess::TEnd end = process->Wait(30);
    // Measured from the second signal: the program must not wait for its stalled clean-up.
    EXPECT_LT(std::chrono::steady_clock::now() - second, std::chrono::seconds(2));
    EXPECT_EQ(end.Signal, SIGTERM) << end.Out << end.Err;
}

// The first SIGTERM ends a run stuck on a silent server within two seconds, cleaned up.
TEST_F(MurnoBackupFtpTest, SigtermStopsARunOnASilentServerWithinTwoSeconds) {
    Server.AddFile("www/velky.bin", std::string(100000, 'b'));
    Server.Start({"--stall-reply", "RETR"});
    Configure();
    const auto process = Profile.Start({});
    ASSERT_TRUE(process->WaitForOutput(": Stahuji /www/velky.bin", 20000));
    const auto sent = std::chrono::steady_clock::now();
    process->Signal(SIGTERM);
    const TRunningProcess::TEnd end = process->Wait(30);
    // A single signal must also end the stalled transfer quickly, unlike the previous test, which
    // sent a second one.
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(2));
    EXPECT_EQ(end.Signal, SIGTERM) << end.Out << end.Err;
    EXPECT_FALSE(fs::exists(Profile.DataDir() + "tmp"));
    EXPECT_TRUE(LockFree());
}

// A folder whose listing fails leaves an archive without it, and the tool says so with
// status 4.
TEST_F(MurnoBackupFtpTest, AnUnreadableFolderGivesStatusFour) {
    Server.AddFile("www/index.html", "x");
    Server.AddFile("www/sub/a.txt", "y");
    // Listing /www/sub is answered with 550, while /www/index.html still downloads.
    Server.Start({"--list-fail", "/www/sub=550"});
    Configure();
    const TProcessRun run = Profile.Run({});
    EXPECT_EQ(run.ExitCode, 4) << run.Out << run.Err;
    const auto err = Unstamped(run.Err);
    // Four lines: the listing error, the incompleteness summary, the missing item by name and the
    // record note.
    ASSERT_EQ(err.size(), 4u) << run.Err;
    EXPECT_EQ(err[0].rfind("Obsah složky /www/sub/ se nepodařilo načíst: ", 0), 0u) << err[0];
    EXPECT_EQ(err[1], "Záloha není úplná: 1 složku se nepodařilo načíst.");
    // The end repeats what the archive lacks, by name.
    EXPECT_EQ(err[2], "V archivu chybí 1 položka: /www/sub/ (všechny jmenuje log).");
    EXPECT_EQ(err[3].rfind("Záznam běhu: " + Profile.LogsDir(), 0), 0u) << err[3];
    ASSERT_TRUE(fs::exists(Profile.DataDir()));
    // Status 4 still writes exactly one archive, holding the part of the site that could be read.
    size_t archives = 0;
    for (const auto& entry : fs::directory_iterator(Profile.DataDir())) {
        archives += entry.path().extension() == ".zip" ? 1 : 0;
    }
    EXPECT_EQ(archives, 1u);
}

// A listing or a reply that never ends is cut at its bounds and the program's memory stays
// small whatever the server sends. A listing cut short leaves its folder unreadable and the
// rest of the site archived; a reply without end fails the run.
TEST_F(MurnoBackupFtpTest, RepliesWithoutEndAreCutAndMemoryStaysSmall) {
    // The limits named in the message are 16 MiB or 200000 entries, whichever is reached first.
    const std::string listingTooLong =
        "Obsah složky /www/sub/ se nepodařilo načíst: Výpis obsahu složky je příliš dlouhý (víc "
        "než 16 MiB nebo 200000 položek).";
    const struct {
        const char* Name;
        std::vector<std::string> Switches;
        int ExitCode;
        std::string FirstError;  // the start of the first line on the error output
    } cases[] = {
        {"MLSD", {"--endless-listing", "/www/sub"}, 4, listingTooLong},
        {"LIST", {"--endless-listing", "/www/sub", "--no-mlsd"}, 4, listingTooLong},
        {"reply", {"--endless-reply", "CWD"}, 1, "Kritická chyba: "},
    };
    Server.AddFile("www/index.html", "x");
    Server.AddFile("www/sub/a.txt", "y");
    // A folder after the cut one, so the run can be seen to continue past it.
    Server.AddFile("www/tail/b.txt", "z");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The server is restarted per case with that case's switches and stopped again below,
        // after the run.
        Server.Start(c.Switches);
        Configure();
        // One retry instead of the default five keeps the run short when every reply is endless.
        ASSERT_EQ(Profile.Run({"--set", "Retries=1"}).ExitCode, 0);
        const TProcessRun run = Profile.Run({});
        rusage children{};
        // RUSAGE_CHILDREN gives the peak resident size of the largest waited-for child so far, in
        // KiB on Linux; the limit 64 * 1024 KiB is 64 MiB.
        getrusage(RUSAGE_CHILDREN, &children);
        Server.Stop();
        EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Out << run.Err;
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
        // Under a sanitizer the shadow memory says nothing about the program's own.
        EXPECT_LT(children.ru_maxrss, 64 * 1024);  // KiB
#endif
        const auto err = Unstamped(run.Err);
        ASSERT_FALSE(err.empty());
        EXPECT_EQ(err[0].rfind(c.FirstError, 0), 0u) << err[0];
        // A cut listing loses only its folder: the incompleteness lines follow and the file in
        // /www/tail is still downloaded.
        if (c.ExitCode == 4) {
            ASSERT_EQ(err.size(), 4u) << run.Err;
            EXPECT_EQ(err[1], "Záloha není úplná: 1 složku se nepodařilo načíst.");
            EXPECT_EQ(err[2].rfind("V archivu chybí 1 položka: /www/", 0), 0u) << err[2];
            EXPECT_NE(run.Out.find(": Stahuji /www/tail/b.txt\n"), std::string::npos) << run.Out;
        }
    }
}

// The lines of both outputs that report a retry.
std::vector<std::string> RetryLines(const TProcessRun& run) {
    // Joins both streams, drops the stamps and keeps only the lines that begin the retry message.
    std::vector<std::string> lines;
    for (const auto& line : Unstamped(run.Out + run.Err)) {
        if (line.rfind("Dočasná chyba (", 0) == 0) {
            lines.push_back(line);
        }
    }
    return lines;
}

// A connection that breaks once, in the middle of a file or at the first login, costs one
// retry line and a back-off; the archive holds every file byte for byte.
TEST_F(MurnoBackupFtpTest, AFaultThatPassesLeavesACompleteArchive) {
    // Bytes that change with position, so a resumed download at the wrong offset would show in the
    // byte-for-byte archive check.
    std::string big(700000, '\0');
    for (size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<char>((i * 7919) % 251);
    }
    Server.AddFile("www/index.html", "x");
    Server.AddFile("www/big.bin", big);
    // A dropped RETR resumed with REST, the same with --no-rest so the file is fetched again from
    // its start, and a one-time 421 reply to the login's PASS.
    const std::vector<std::vector<std::string>> faults = {
        {"--drop-retr-once", "big.bin"},
        {"--drop-retr-once", "big.bin", "--no-rest"},
        {"--reply-421-once", "PASS"},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.front() + " " + fault.back());
        // Stopped first so each fault gets a freshly started server.
        Server.Stop();
        Server.Start(fault);
        Configure();
        // The data folder is emptied so each case finds only its own archive.
        fs::remove_all(Profile.DataDir());
        const TProcessRun run = Profile.Run({});
        EXPECT_EQ(run.ExitCode, 0) << run.Out << run.Err;
        EXPECT_EQ(RetryLines(run).size(), 1u) << run.Out << run.Err;
        std::vector<std::string> archives;
        for (const auto& entry : fs::directory_iterator(Profile.DataDir())) {
            if (entry.path().extension() == ".zip") {
                archives.push_back(entry.path().string());
            }
        }
        ASSERT_EQ(archives.size(), 1u);
        // Reads the archive with Python and compares each entry with the server's file; an empty
        // string means every entry matched.
        EXPECT_EQ(TZipCheck::Verify(TZipCheck::TReader::Python, archives[0],
                                    {{"big.bin", Server.Root() + "www/big.bin"},
                                     {"index.html", Server.Root() + "www/index.html"}}),
                  "");
    }
}

// A file whose every transfer breaks ends the run after 1 + "Retries" attempts.
TEST_F(MurnoBackupFtpTest, AFileThatAlwaysBreaksEndsTheRunAfterTheConfiguredAttempts) {
    Server.AddFile("www/big.bin", std::string(300000, 'b'));
    Server.Start({"--drop-retr", "big.bin"});
    Configure();
    // Retries=2 allows 1 + 2 = 3 attempts in all.
    ASSERT_EQ(Profile.Run({"--set", "Retries=2"}).ExitCode, 0);
    const TProcessRun run = Profile.Run({});
    EXPECT_EQ(run.ExitCode, 1) << run.Out << run.Err;
    // The server saw exactly three RETR commands for the file, none after the last failure.
    EXPECT_EQ(Server.Commands({"RETR"}), std::vector<std::string>(3, "RETR /www/big.bin"));
    const auto retries = RetryLines(run);
    ASSERT_EQ(retries.size(), 2u) << run.Out << run.Err;
    // A retry line comes before attempts 2 and 3, so there are two, the second counting "pokus 3 z
    // 3".
    EXPECT_NE(retries[1].find("pokus 3 z 3."), std::string::npos) << retries[1];
    EXPECT_NE(run.Err.find("Kritická chyba: "), std::string::npos) << run.Err;
    EXPECT_FALSE(fs::exists(Profile.DataDir() + "tmp"));
}

// A profile that cannot make or keep its archive is refused before anything reaches the
// host: a stored password of another key, an archive folder inside the download folder or
// below a file, a user name that cannot be part of the archive's name.
TEST_F(MurnoBackupFtpTest, UnusableProfilesSendNothingToTheHost) {
    Server.AddFile("www/index.html", "x");
    Server.Start();
    const struct {
        const char* Title;
        std::vector<std::string> Set;
        bool OtherKey;
        // The message to match at the start of exactly one error line; each "{D}" is replaced with
        // the profile's data folder.
        std::string Err;  // the start of the failure's line, "{D}" the data folder
    } cases[] = {
        {"a key of another installation",
         {},
         true,
         "Kritická chyba: Uložené heslo „FtpPassword“ nelze rozšifrovat klíčem ze souboru „"},
        {"the archive folder inside the download folder",
         {"TargetDir={D}tmp/zalohy"},
         false,
         "Kritická chyba: Složku pro zálohy {D}tmp/zalohy/ nelze použít: leží v dočasné složce "
         "{D}tmp/"},
        {"the archive folder below a file",
         {"TargetDir={D}soubor/zalohy"},
         false,
         "Kritická chyba: Do složky pro zálohy nelze zapisovat: \"{D}soubor/zalohy/\": část cesty "
         "není složka"},
        {"a user name with a folder separator",
         {"FtpUserName=web/../x"},
         false,
         "Kritická chyba: Uživatele FTP „web/../x“ nelze použít v názvu archivu"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Title);
        TCliProfile profile;
        Configure(profile);
        // Replaces each "{D}" by searching again from the start, which ends because the data
        // folder's path holds no "{D}".
        const auto expand = [&profile](std::string text) {
            for (size_t at = text.find("{D}"); at != std::string::npos; at = text.find("{D}")) {
                text.replace(at, 3, profile.DataDir());
            }
            return text;
        };
        for (const std::string& assignment : c.Set) {
            ASSERT_EQ(profile.Run({"--set", expand(assignment)}).ExitCode, 0);
        }
        // The file lets a TargetDir below it fail because part of the path is not a folder; it is
        // written in every case.
        WriteFileBytes(profile.DataDir() + "soubor", "a file");
        if (c.OtherKey) {
            // A key from elsewhere replaces this profile's key, so the stored FTP password cannot
            // be decoded.
            WriteFileBytes(profile.CfgDir() + "murno.key", "Key-Of-Another-Install\n");
        }
        // Command counts before and after the run show the refusal came before anything was sent
        // to the server.
        const size_t before = Server.Commands().size();
        const TProcessRun run = profile.Run({});
        EXPECT_EQ(run.ExitCode, 1) << run.Out << run.Err;
        const auto err = Unstamped(run.Err);
        EXPECT_EQ(std::count_if(
                      err.begin(), err.end(),
                      [&](const std::string& line) { return line.rfind(expand(c.Err), 0) == 0; }),
                  1)
            << run.Err;
        EXPECT_EQ(Server.Commands().size(), before) << "the host was asked";
        // A refused archive folder inside the download folder must not have been created.
        EXPECT_FALSE(fs::exists(profile.DataDir() + "tmp/zalohy"));
    }
}

// "~" in the archive folder is the home folder; temporary archives of a killed run go, and
// nothing else in the folder; the records are the owner's only.
TEST_F(MurnoBackupFtpTest, HomeFolderTargetAndStaleTemporariesOfAKilledRun) {
    Server.AddFile("www/index.html", "x");
    Server.Start();
    Configure();
    // The value starts with "~", which the tool expands to HOME, giving Home() + "Zalohy/".
    ASSERT_EQ(Profile.Run({"--set", "TargetDir=~/Zalohy"}).ExitCode, 0);
    const std::string target = Profile.Home() + "Zalohy/";
    fs::create_directories(target);
    // A stale temporary archive of a killed run, named with the tool's temporary pattern; the run
    // must delete it and say so.
    WriteFileBytes(target + ".murno-Xy12Zq.tmp", std::string(1000, 'k'));
    // Only its name's tail matches the temporary pattern, so this file must be kept.
    WriteFileBytes(target + "poznamky.murno-Xy12Zq.tmp", "mine");
    const TProcessRun run = Profile.Run({});
    EXPECT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    EXPECT_NE(run.Out.find(": Mažu nedokončený archiv přerušené zálohy " + target +
                           ".murno-Xy12Zq.tmp\n"),
              std::string::npos)
        << run.Out;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(target)) {
        names.push_back(entry.path().filename().string());
    }
    // Only the kept file and the new archive remain, and no folder literally named "~" was created
    // under HOME.
    ASSERT_EQ(names.size(), 2u) << ::testing::PrintToString(names);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names[0], "poznamky.murno-Xy12Zq.tmp");
    EXPECT_EQ(names[1].rfind(std::string(TFtpTestServer::User) + "-", 0), 0u) << names[1];
    EXPECT_FALSE(fs::exists(Profile.Home() + "~"));

    // The logs folder is readable by its owner only, and each record is read-write for its owner
    // only.
    EXPECT_EQ(fs::status(Profile.LogsDir()).permissions(), fs::perms::owner_all);
    ASSERT_EQ(Profile.Records().size(), 1u);
    EXPECT_EQ(fs::status(Profile.Records()[0]).permissions(),
              fs::perms::owner_read | fs::perms::owner_write);
}

// A disk that fills up, where the files arrive or where the archive is written: the folder
// is named as full, nothing half-made stays, the run fails.
TEST_F(MurnoBackupFtpTest, AFullDiskIsNamedWithItsFolder) {
    Server.AddFile("www/index.html", "x");
    std::string noise(300 * 1024, '\0');
    // A linear congruential sequence whose top byte fills 300 KiB that does not compress, so the
    // archive needs as much room as the files.
    uint32_t state = 12345;
    for (char& byte : noise) {
        state = state * 1103515245u + 12345u;  // does not compress: the archive needs the room
        byte = static_cast<char>(state >> 24);
    }
    Server.AddFile("www/obrazek.bin", noise);
    Server.Start();
    Configure();
    const std::string archiveDir = Profile.Home() + "plny/";
    const struct {
        const char* Title;
        std::string Mounted;
        std::string Setting;
        std::vector<std::string> Err;  // parts of the error stream, in order
        // Tells whether any RETR reached the server during the case.
        bool Downloaded;               // the files were asked for
    } cases[] = {
        // Said as soon as the listing shows it, then the real full disk while packing.
        {"archive folder",
         archiveDir,
         "TargetDir=" + archiveDir,
         {": Upozornění: na disku se složkou " + archiveDir +
              " nemusí zbýt místo pro archiv: stažené soubory a archiv mohou potřebovat až 1 MiB, "
              "volné místo je 0 MiB.\n",
          ": Kritická chyba: Na disku se složkou " + Profile.Home() + "plny došlo místo."},
         true},
        // Found from the listing, before a file is downloaded.
        {"download folder",
         Profile.DataDir() + "tmp",
         "TargetDir=",
         {": Kritická chyba: Na disku se složkou " + Profile.DataDir() +
          "tmp/ nebude dost místa: soubory na serveru mají už 1 MiB, volné místo je 0 MiB. "
          "Uvolněte na disku místo.\n"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Title);
        // A 64 KiB tmpfs mounted at the case's folder, far smaller than the 300 KiB file;
        // unmounted as the loop iteration ends.
        TTmpfsMount full(c.Mounted, "size=64k");
        ASSERT_TRUE(full.Mounted()) << full.Error();
        ASSERT_EQ(Profile.Run({"--set", c.Setting}).ExitCode, 0);
        const size_t retrBefore = Server.Commands({"RETR"}).size();
        const TProcessRun run = Profile.Run({});
        EXPECT_EQ(run.ExitCode, 1) << run.Out << run.Err;
        // Each part must be found after the previous one, so the warning comes before the fatal
        // error.
        size_t from = 0;
        for (const std::string& part : c.Err) {
            from = run.Err.find(part, from);
            EXPECT_NE(from, std::string::npos) << part << "\n" << run.Err;
            if (from == std::string::npos) {
                break;
            }
        }
        // Full download folder: refused from the listing with no RETR; full archive folder: the
        // files were downloaded before packing failed.
        EXPECT_EQ(Server.Commands({"RETR"}).size() > retrBefore, c.Downloaded);
        // The bare library messages for a failed write must not appear on their own lines in place
        // of the tool's messages.
        for (const char* alone : {"Stream write error\n", "Unable to create file\n"}) {
            EXPECT_EQ(run.Err.find(alone), std::string::npos) << run.Err;
        }
        std::vector<std::string> left;
        // Nothing half-made remains on the full disk, neither downloaded files nor a partial
        // archive.
        for (const auto& entry : fs::recursive_directory_iterator(c.Mounted)) {
            left.push_back(entry.path().string());
        }
        EXPECT_EQ(left, std::vector<std::string>{});
    }
}

// A record that cannot take the whole run: said on the error stream, the last line says the
// record is missing, and no path of a record is announced.
TEST_F(MurnoBackupFtpTest, ARecordThatCannotBeWrittenIsNotAnnounced) {
    // Eighty long names give far more log than the 4 KiB mount on the logs folder can hold.
    for (int i = 0; i < 80; ++i) {
        Server.AddFile("www/clanky/clanek-s-dlouhym-nazvem-" + std::to_string(i) + ".html", "x");
    }
    Server.Start();
    Configure();
    TTmpfsMount full(Profile.LogsDir(), "size=4k");
    ASSERT_TRUE(full.Mounted()) << full.Error();
    const TProcessRun run = Profile.Run({});
    // The backup itself still succeeds with status 0; only the record is incomplete.
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    const auto err = Unstamped(run.Err);
    ASSERT_EQ(err.size(), 2u) << run.Err;
    EXPECT_EQ(err[0].rfind("Záznam běhu nelze zapsat do souboru " + Profile.LogsDir(), 0), 0u)
        << err[0];
    EXPECT_TRUE(err[0].ends_with(": na disku není místo")) << err[0];
    // The last line says the record is missing or incomplete and repeats the write error.
    EXPECT_EQ(err[1], "Záznam běhu chybí nebo není úplný. " + err[0]);
    // No path of a record is announced, on either stream, since the file would not hold the whole
    // run.
    EXPECT_EQ(run.Out.find("Záznam běhu: "), std::string::npos) << run.Out;
}

}  // namespace
