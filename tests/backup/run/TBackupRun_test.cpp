/*
 * Drives whole backup runs against a sample hosting, which is an FTP server plus a dump script,
 * and checks the recorded log, the archive, what stays on the host and the cleanup afterwards.
 * Each test gets a new fixture with its own profile, settings file and recording reporter. A run
 * is made either synchronously through TBackupRun or through TFtpThread on a thread of its own.
 * The log is matched as ordered runs of consecutive lines, with placeholders filled in per line.
 * Derived fixtures restart the hosting's FTP server with switches for slow, stalling, busy or
 * long-name behaviour, and reporter subclasses gate the worker or throw once to force an internal
 * error.
 */
#include "backup/run/TBackupRun.h"
#include "backup/run/TFtpThread.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <thread>

#include "backup/base/TCancel.h"
#include "backup/run/EBackupRunning.h"
#include "settings/SettingKeys.h"
#include "settings/TSettingsFile.h"
#include "support/HexText.h"
#include "support/THttpTestServer.h"
#include "support/TRecordingReporter.h"
#include "support/TSampleHosting.h"
#include "support/TServerProcess.h"
#include "support/TTempDir.h"
#include "support/TestData.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;

// The explanation after a file or folder the server did not have.
const std::string cHintNotFound =
    "Na serveru chybí hledaný soubor nebo složka: zkontrolujte složky na FTP v Nastavení.";

// Lines that must follow each other without a gap; "{TMP}", "{HOST}" and "{DUMP}" stand for
// the temporary folder, the FTP address and the name of the dump the script wrote.
using TLineRun = std::vector<std::string>;

// Position of the first line of `run` in `lines` at or after `from`, or npos.
size_t FindRun(const std::vector<std::string>& lines, const TLineRun& run, size_t from) {
    // The bound keeps the whole window inside `lines`. For example, with 5 lines and a run of 2,
    // only starting positions 0 to 3 are tried.
    for (size_t i = from; i + run.size() <= lines.size(); ++i) {
        // The cast is needed because iterator offsets are signed.
        if (std::equal(run.begin(), run.end(), lines.begin() + static_cast<long>(i))) {
            return i;
        }
    }
    // std::string::npos serves as the "not found" marker, and ExpectRunsInOrder compares against
    // it.
    return std::string::npos;
}

// Replaces every occurrence of `token`. Example: Replace("{TMP}a{TMP}", "{TMP}", "/t/") gives
// "/t/a/t/". Callers always pass a non-empty token.
std::string Replace(std::string text, const std::string& token, const std::string& value) {
    for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at)) {
        text.replace(at, token.size(), value);
        // The next search resumes after the inserted value, so a value that itself contains the
        // token is not scanned again and the loop ends.
        at += value.size();
    }
    return text;
}

// Lists only the direct entries of `folder` whose extension is ".zip", as full paths, in
// directory_iterator order. The folder must exist, or the iterator throws.
std::vector<std::string> ArchivesIn(const std::string& folder) {
    std::vector<std::string> archives;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".zip") {
            archives.push_back(entry.path().string());
        }
    }
    return archives;
}

// Fixture shared by most tests. Members are built in declaration order, and the constructor body
// runs only after all of them exist.
class BackupRunTest : public ::testing::Test {
  protected:
    // ftpOptions: further switches of the hosting's FTP server.
    explicit BackupRunTest(const std::vector<std::string>& ftpOptions = {}) : Hosting(ftpOptions) {
        // Short timeouts make failing runs end quickly. The 50 ms retry delay keeps retry tests
        // fast.
        Options.Http.ReceiveTimeoutMs = 10000;
        Options.FtpReplySeconds = 10;
        Options.FtpDataStallSeconds = 10;
        Options.FtpRetryDelay = std::chrono::milliseconds(50);
        // A stale temporary folder of an earlier, killed run: every run must remove it.
        WriteFileBytes(TmpDir() + "stale.txt", "left behind");
    }

    // The temporary folder sits inside the app data folder. ExpectCleanedUp checks that the run
    // removed it, together with the stale file the constructor leaves there.
    std::string TmpDir() const { return dmUtils.AppDataDir() + "tmp/"; }

    // Opens the settings file anew on each call, so every value is on disk before the next run
    // reads it.
    void Set(const char* key, const std::string& value) {
        TSettingsFile(dmUtils.AppCfgFile()).WriteString(SettingKeys::Section, key, value);
    }

    // The profile of the sample site's owner.
    void ConfigureSite() { Hosting.ConfigureOwner(dmUtils); }

    // Runs the backup on the calling thread. The returned path is empty when the run wrote no
    // archive, which the failure tests rely on.
    std::string RunBackup() {
        TBackupRun worker(dmUtils, Reporter, rs, Options);
        worker.Execute();
        return worker.ArchivePath();
    }

    // The dump the script wrote in this run, or empty.
    std::string WrittenDump() const {
        // The last dump the hosting recorded is taken as this run's dump.
        const auto dumps = Hosting.WrittenDumps();
        return dumps.empty() ? std::string() : dumps.back();
    }

    // Each pattern gets its placeholders filled in and is then searched for from where the
    // previous match ended. Lines inside a run must be adjacent, while other lines may sit between
    // runs. ASSERT_NE ends only this helper, not the calling test.
    void ExpectRunsInOrder(const std::vector<TLineRun>& runs) {
        const auto lines = Reporter->Lines();
        size_t from = 0;
        for (const auto& pattern : runs) {
            TLineRun run;
            for (const auto& line : pattern) {
                // Substitutes {TMP}, then {HOST}, then {DUMP}. When no dump was written, {DUMP}
                // becomes an empty string.
                run.push_back(Replace(
                    Replace(Replace(line, "{TMP}", TmpDir()), "{HOST}", Hosting.FtpAddress()),
                    "{DUMP}", WrittenDump()));
            }
            const size_t at = FindRun(lines, run, from);
            ASSERT_NE(at, std::string::npos)
                << "missing, in this order: \"" << run.front() << "\" ... in log:\n"
                << Reporter->Log();
            // Starting after the matched run means a later pattern cannot reuse lines an earlier
            // one consumed.
            from = at + run.size();
        }
    }

    // What every run must leave behind, whatever happened.
    void ExpectCleanedUp() {
        // The whole tmp folder must be gone, including the stale file from the constructor.
        EXPECT_FALSE(fs::exists(dmUtils.AppDataDir() + "tmp")) << Reporter->Log();
        // The run must report its start exactly once and its end exactly once, in that order.
        EXPECT_EQ(Reporter->RunningChanges(), (std::vector<bool>{true, false}));
        const std::string log = Reporter->Log();
        // Neither the FTP password nor the script password may appear anywhere in the log.
        EXPECT_EQ(log.find(TSampleHosting::cFtpPassword), std::string::npos);
        EXPECT_EQ(log.find(TSampleHosting::cScriptPassword), std::string::npos);
    }

    // Declared first, so a derived fixture's FTP switches take effect before anything else is
    // built.
    TSampleHosting Hosting;
    TTempDir Profile;
    // Must stay declared after Profile, because it is built from Profile's paths.
    TdmUtils dmUtils{Profile / "config", Profile / "Dokumenty/Murno"};
    TRegionalSettings rs;
    TWorkerOptions Options;
    // Tests that loop assign a new reporter here, so that each pass reads a log of its own.
    std::shared_ptr<TRecordingReporter> Reporter = std::make_shared<TRecordingReporter>();
};

TEST_F(BackupRunTest, BacksUpSiteAndDumpAndRemovesDumpFromHost) {
    ConfigureSite();
    const std::string archive = RunBackup();

    const std::string dump = WrittenDump();
    // ASSERT stops the test here, so the later checks never use an empty dump name.
    ASSERT_FALSE(dump.empty()) << Reporter->Log();
    ASSERT_FALSE(archive.empty()) << Reporter->Log();
    EXPECT_EQ(fs::path(archive).parent_path(), fs::path(dmUtils.AppDataDir()).parent_path());
    // User, "-", the stamp of the default regional settings (d.M.yyyy, no zero in hours).
    EXPECT_TRUE(std::regex_match(fs::path(archive).filename().string(),
                                 std::regex("pekarstvi-[0-9]{1,2}_[0-9]{1,2}_[0-9]{4}-"
                                            "[0-9]{1,2}_[0-9]{2}_[0-9]{2}\\.zip")))
        << archive;
    // The archive listing must equal what the hosting expects, including this run's dump.
    EXPECT_EQ(TSampleHosting::ArchiveContents(archive), Hosting.ExpectedArchive(dump));
    EXPECT_TRUE(Hosting.Dumps().empty()) << "the dump stayed on the host";
    // The dump is deleted only once the dump folder's listing has shown it.
    const auto commands = Hosting.FtpCommands();
    const auto dele = std::find(commands.begin(), commands.end(), "DELE " + dump);
    ASSERT_NE(dele, commands.end());
    EXPECT_TRUE(std::any_of(commands.begin(), dele, [](const std::string& command) {
        // rfind(prefix, 0) == 0 is a starts-with test.
        return command.rfind("MLSD", 0) == 0 || command.rfind("LIST", 0) == 0;
    }));

    // The successful run's log: connecting, the warning about unencrypted transfer, the wait for
    // the dump and its name ending in CRLF, the temporary folder, the folders walked, the dump's
    // download, its removal from the host, and finally compression.
    ExpectRunsInOrder({
        // The sample hosting offers no TLS and the protocol is auto.
        {"Zálohování začíná ...", "", "Připojuji se k {HOST} ...",
         "Upozornění: server nenabízí šifrování, heslo FTP i soubory se přenášejí nešifrovaně.",
         "Čekám na ukončení zálohy databáze (max. dvě minuty)", "{DUMP}\r\n", "",
         "Vytvářím dočasný adresář pro uložení stahovaných souborů", "{TMP}", "",
         "Připojeno k {HOST}", "Adresář /www/"},
        {"Adresář /www/zalohy-db/"},
        {"Stahuji /www/zalohy-db/{DUMP}"},
        {"Soubory staženy", "", "Mažu zálohy DB z FTP", "Hotovo ...", "", "Komprimuji soubory ..."},
        {"Vytvářím ZIP archiv (to může nějakou dobu trvat) ...",
         "Data byla zkomprimována do \r\n" + archive, "Záloha dat byla dokončena"},
    });
    EXPECT_EQ(Reporter->Lines().back(), "Záloha dat byla dokončena");
    const auto speeds = Reporter->Speeds();
    // Speeds holds at least two reports. The first is a real speed, and the last is blank once the
    // download is over.
    ASSERT_GE(speeds.size(), 2u);
    EXPECT_NE(speeds.front(), "");
    EXPECT_EQ(speeds.back(), "") << "the speed is blanked after the download";
    ExpectCleanedUp();
}

TEST_F(BackupRunTest, UnreadableFolderIsNamedAndTheRunEndsIncomplete) {
    // The server refuses to list /www/dokumenty with a 550 reply. Every other folder lists
    // normally.
    Hosting.RestartFtp({"--list-fail", "/www/dokumenty=550"});
    ConfigureSite();
    TBackupRun worker(dmUtils, Reporter, rs, Options);
    worker.Execute();

    // An unreadable folder does not stop the archive from being written.
    ASSERT_FALSE(worker.ArchivePath().empty()) << Reporter->Log();
    EXPECT_EQ(worker.Result().UnreadableFolders, 1);
    ExpectRunsInOrder({
        {"Adresář /www/dokumenty/",
         "Obsah složky /www/dokumenty/ se nepodařilo načíst: Listing refused for this folder."},
        {"Data byla zkomprimována do \r\n" + worker.ArchivePath(), "Záloha dat byla dokončena",
         "Záloha není úplná: 1 složku se nepodařilo načíst."},
    });
    EXPECT_EQ(Reporter->Lines().back(), "Záloha není úplná: 1 složku se nepodařilo načíst.");
    // The end of the run names the folder as data, for the window's and the tool's summary.
    TLeftOut leftOut;
    leftOut.Add("/www/dokumenty/", true);
    EXPECT_EQ(worker.Result().LeftOut, leftOut);
    ASSERT_EQ(Reporter->Summaries().size(), 1u);
    EXPECT_EQ(Reporter->Summaries()[0].LeftOut, leftOut);
    // The dump was removed normally, so the summary reports no dump left.
    EXPECT_EQ(Reporter->Summaries()[0].DumpLeft, TDumpLeft{});
    // Archive lines carry the name after a space, so no line may name anything under dokumenty/.
    for (const auto& line : TSampleHosting::ArchiveContents(worker.ArchivePath())) {
        EXPECT_EQ(line.find(" dokumenty/"), std::string::npos) << line;
    }
    ExpectCleanedUp();
}

TEST_F(BackupRunTest, ArchiveGoesToTargetDirWhenSet) {
    ConfigureSite();
    // The target name has a space, a non-ASCII letter and a trailing slash.
    const std::string target = Profile / "zálohy webu/";
    Set(SettingKeys::TargetDir, target);
    const std::string archive = RunBackup();
    ASSERT_FALSE(archive.empty()) << Reporter->Log();
    // Exactly one archive is in the target, and it is the one RunBackup returned.
    EXPECT_EQ(ArchivesIn(target), std::vector<std::string>{archive});
    // The data folder, where archives go by default, must stay without one.
    EXPECT_TRUE(ArchivesIn(dmUtils.AppDataDir()).empty());
    ExpectCleanedUp();
}

// Runs that end early or go without the dump.
struct TVariant {
    // Used as the test's name suffix and by PrintTo.
    const char* Name;
    std::map<std::string, std::string> Settings;  // on top of the site's profile; "" clears
    // When true, the FTP server is stopped before the run starts.
    bool StopFtp;
    bool ArchiveWritten;
    // How many dumps Hosting.Dumps() must still list after the run.
    size_t DumpsLeftOnHost;
    // Selects whether the expected archive includes this run's dump.
    bool DumpInArchive;
    std::vector<TLineRun> Runs;
    const char* LastLinePrefix;     // the log's last line starts with this
    const char* LastLinePart = "";  // ... and contains this
};

// Makes gtest print a variant by its name instead of its raw bytes.
void PrintTo(const TVariant& variant, std::ostream* os) {
    *os << variant.Name;
}

class BackupRunVariantTest : public BackupRunTest,
                             public ::testing::WithParamInterface<TVariant> {};

TEST_P(BackupRunVariantTest, LogsAndCleansUp) {
    const TVariant& variant = GetParam();
    ConfigureSite();
    for (const auto& [key, value] : variant.Settings) {
        // Values of keys whose name contains "Password" go through dmUtils.ToFish before they are
        // written, the same way FtpPassword is stored elsewhere in these tests.
        Set(key.c_str(), key.find("Password") != std::string::npos ? dmUtils.ToFish(value) : value);
    }
    if (variant.StopFtp) {
        Hosting.StopFtp();
    }
    const std::string archive = RunBackup();

    EXPECT_EQ(!archive.empty(), variant.ArchiveWritten) << Reporter->Log();
    // The data folder must hold exactly one archive, or none.
    EXPECT_EQ(ArchivesIn(dmUtils.AppDataDir()).size(), variant.ArchiveWritten ? 1u : 0u);
    EXPECT_EQ(Hosting.Dumps().size(), variant.DumpsLeftOnHost);
    if (variant.ArchiveWritten) {
        // The expected listing includes this run's dump only when DumpInArchive is set.
        EXPECT_EQ(TSampleHosting::ArchiveContents(archive),
                  Hosting.ExpectedArchive(variant.DumpInArchive ? WrittenDump() : ""));
    }
    ExpectRunsInOrder(variant.Runs);
    const auto lines = Reporter->Lines();
    ASSERT_FALSE(lines.empty());
    // A starts-with check. The next check always passes for an empty LastLinePart, since find("")
    // returns 0.
    EXPECT_EQ(lines.back().rfind(variant.LastLinePrefix, 0), 0u) << Reporter->Log();
    EXPECT_NE(lines.back().find(variant.LastLinePart), std::string::npos) << lines.back();
    ExpectCleanedUp();
}

// The opening two lines: the start message and a blank line.
const TLineRun cOpening = {"Zálohování začíná ...", ""};

// Variants, with fields in TVariant order. A wrong script password gives no archive. A missing
// script URL gives an archive without the dump. No dump folder keeps the dump on the host, but the
// dump is still archived. A wrong FTP password or a stopped server ends the run right after the
// connect line. A dump folder absent on the host ends without an archive and leaves the dump. The
// lambda names each instance after its Name.
INSTANTIATE_TEST_SUITE_P(
    Runs, BackupRunVariantTest,
    ::testing::Values(TVariant{"ScriptRefusesPassword",
                               {{SettingKeys::BackupPassword, "spatne-heslo"}},
                               false,
                               false,
                               0,
                               false,
                               {{"Zálohování začíná ...", "", "Připojuji se k {HOST} ...",
                                 "Upozornění: server nenabízí šifrování, heslo FTP i soubory se "
                                 "přenášejí nešifrovaně.",
                                 "Čekám na ukončení zálohy databáze (max. dvě minuty)", "",
                                 "Záloha databáze se nepovedla! Špatně zadané heslo?",
                                 "Script nevrátil název souboru se zálohou: zkontrolujte adresu "
                                 "a heslo scriptu v Nastavení."}},
                               "Script nevrátil název souboru se zálohou",
                               ""},
                      TVariant{"NoScriptConfigured",
                               {{SettingKeys::BackupScript, ""}},
                               false,
                               true,
                               0,
                               false,
                               {{"Zálohování začíná ...", "", "Připojuji se k {HOST} ...",
                                 "Upozornění: server nenabízí šifrování, heslo FTP i soubory se "
                                 "přenášejí nešifrovaně.",
                                 "Adresa scriptu pro vytvoření zálohy databáze nebyla zadána.",
                                 "Databáze NEBUDE zálohována", "",
                                 "Vytvářím dočasný adresář pro uložení stahovaných souborů"},
                                {"Soubory staženy", "", "Komprimuji soubory ..."}},
                               "Záloha dat byla dokončena",
                               ""},
                      TVariant{"NoDumpFolderKeepsDumpOnHost",
                               {{SettingKeys::DbBackupDir, ""}},
                               false,
                               true,
                               1,
                               true,
                               {cOpening,
                                {"Stahuji /www/zalohy-db/{DUMP}"},
                                {"Soubory staženy", "", "Komprimuji soubory ..."}},
                               "Záloha dat byla dokončena",
                               ""},
                      TVariant{"WrongFtpPassword",
                               {{SettingKeys::FtpPassword, "spatne-heslo"}},
                               false,
                               false,
                               0,
                               false,
                               {{"Zálohování začíná ...", "", "Připojuji se k {HOST} ..."}},
                               "Kritická chyba: Authentication failed",
                               "zkontrolujte heslo FTP v Nastavení"},
                      TVariant{"FtpServerDown",
                               {},
                               true,
                               false,
                               0,
                               false,
                               {{"Zálohování začíná ...", "", "Připojuji se k {HOST} ..."}},
                               "Kritická chyba: ",
                               "connect"},
                      TVariant{"DumpFolderMissingOnHost",
                               {{SettingKeys::DbBackupDir, "/www/neni-tu/"}},
                               false,
                               false,
                               1,
                               false,
                               {cOpening, {"Soubory staženy", "", "Mažu zálohy DB z FTP"}},
                               "Kritická chyba: Záloha databáze ",
                               "nebyla ve složce /www/neni-tu/ na FTP nalezena."}),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

// Holds the worker at its first report until the test lets it go, and notes the stack size
// of the thread it runs on.
class TGateReporter : public TRecordingReporter {
  public:
    // On SetRunning(true), records the calling thread's stack size, marks the worker as held,
    // wakes the test and blocks until Open. The base class sees the change only after release, so
    // RunningChanges stays empty while held. SetRunning(false) passes straight through.
    void SetRunning(bool running) override {
        if (running) {
            pthread_attr_t attributes;
            // pthread_getattr_np fills in the attributes of the running thread. They must be
            // destroyed after the stack size is read.
            pthread_getattr_np(pthread_self(), &attributes);
            size_t size = 0;
            pthread_attr_getstacksize(&attributes, &size);
            pthread_attr_destroy(&attributes);
            std::unique_lock lock(FMutex);
            FStackSize = size;
            // Set under the mutex before notify_all, so WaitUntilHeld cannot miss the wake-up.
            FHeld = true;
            FChanged.notify_all();
            // wait releases FMutex while blocked, which lets Open take it and set FOpen.
            FChanged.wait(lock, [this] { return FOpen; });
        }
        TRecordingReporter::SetRunning(running);
    }
    // Blocks the test until the worker has reached its first report.
    void WaitUntilHeld() {
        std::unique_lock lock(FMutex);
        FChanged.wait(lock, [this] { return FHeld; });
    }
    // Releases the worker held in SetRunning.
    void Open() {
        std::lock_guard lock(FMutex);
        FOpen = true;
        FChanged.notify_all();
    }
    // Read under the mutex, because the worker thread writes it.
    size_t StackSize() {
        std::lock_guard lock(FMutex);
        return FStackSize;
    }

  private:
    std::mutex FMutex;
    // One condition variable serves both directions: "held" for the test and "open" for the
    // worker.
    std::condition_variable FChanged;
    bool FHeld = false;
    bool FOpen = false;
    size_t FStackSize = 0;
};

// The worker owns the last other reference to its reporter; it is gone once the worker has
// freed itself.
// (A template: converting to shared_ptr<TReporter> would itself hold a reference.)
template <class TAnyReporter>
void WaitUntilFreed(const std::shared_ptr<TAnyReporter>& reporter) {
    // Polls every 10 ms until only the test's reference is left or 60 s have passed. The caller
    // asserts on the count afterwards.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (reporter.use_count() > 1 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

TEST_F(BackupRunTest, StartRunsOneBackupAtATimeOnItsOwnThread) {
    ConfigureSite();
    auto gate = std::make_shared<TGateReporter>();
    // Start returns without waiting. The worker then stops inside the gate's SetRunning.
    TFtpThread::Start(dmUtils, gate, rs, Options);
    gate->WaitUntilHeld();

    // The worker's thread must have at least 4 MiB of stack: 4 × 1024 × 1024 = 4194304 bytes.
    EXPECT_GE(gate->StackSize(), 4u * 1024 * 1024);
    // While one run holds the data folder, a second Start, a synchronous Run and a direct
    // TBackupLock on the same folder must all throw EBackupRunning.
    EXPECT_THROW(TFtpThread::Start(dmUtils, Reporter, rs, Options), EBackupRunning);
    EXPECT_THROW(TFtpThread::Run(dmUtils, Reporter, rs, Options), EBackupRunning);
    EXPECT_THROW(TBackupLock lock(dmUtils.AppDataDir()), EBackupRunning);
    // The fixture's Reporter was given only to the refused calls, so it must have no lines.
    EXPECT_TRUE(Reporter->Lines().empty()) << "a refused start must not touch the run";

    // Releasing the gate lets the held run continue and finish. WaitUntilFreed then waits for the
    // worker to drop its reference.
    gate->Open();
    WaitUntilFreed(gate);
    // Only the test's own reference may remain once the run has ended.
    ASSERT_EQ(gate.use_count(), 1) << "the worker did not free itself";
    EXPECT_EQ(gate->RunningChanges(), (std::vector<bool>{true, false}));
    EXPECT_EQ(gate->Lines().back(), "Záloha dat byla dokončena") << gate->Log();
    // The released run completed and left exactly one archive.
    EXPECT_EQ(ArchivesIn(dmUtils.AppDataDir()).size(), 1u);

    // The lock is free again once the run has ended.
    EXPECT_FALSE(TFtpThread::Run(dmUtils, Reporter, rs, Options).ArchivePath.empty())
        << Reporter->Log();
}

// Everything in the data folder but the lock file: an archive, a temporary archive, tmp/.
std::vector<std::string> LeftInDataFolder(const std::string& folder) {
    // Collects names of direct entries only. The lock file and the logs folder are excluded.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        // The lock and the run records stay by design; anything else is debris.
        if (entry.path().filename() != ".murno-backup.lock" && entry.path().filename() != "logs") {
            names.push_back(entry.path().filename().string());
        }
    }
    return names;
}

// A login that fails ends the run before the script is asked: no dump is made that the run
// could not remove.
TEST_F(BackupRunTest, FailedLoginEndsTheRunBeforeTheScriptIsAsked) {
    // Both cases run in one test. Each pass sets the site up again with a new script server and a
    // new reporter.
    for (const bool serverDown : {false, true}) {
        SCOPED_TRACE(serverDown ? "server down" : "wrong password");
        THttpTestServer script;
        ConfigureSite();
        // The script URL is built from the test server's origin, "/body/" and THttpTestServer::Hex
        // of the reply, so any request to it is recorded.
        Set(SettingKeys::BackupScript, script.Origin() + "/body/" + THttpTestServer::Hex("d.sql"));
        // When the server is down the correct password is kept, so that only the stopped server
        // makes the login fail.
        Set(SettingKeys::FtpPassword,
            dmUtils.ToFish(serverDown ? TSampleHosting::cFtpPassword : "spatne-heslo"));
        if (serverDown) {
            Hosting.StopFtp();
        }
        // A new reporter makes Lines().back() refer to this pass only.
        Reporter = std::make_shared<TRecordingReporter>();
        EXPECT_TRUE(RunBackup().empty());
        // An empty request record means the script was never contacted.
        EXPECT_EQ(script.Requests(), "") << "the script was asked";
        EXPECT_EQ(Reporter->Lines().back().rfind("Kritická chyba: ", 0), 0u) << Reporter->Log();
        // Explanations follow " — " on the fatal line, as in the not-found message.
        EXPECT_NE(Reporter->Lines().back().find(" — "), std::string::npos)
            << "no explanation: " << Reporter->Lines().back();
        ExpectCleanedUp();
    }
}

// The script's reply never chooses what is deleted: a name the dump folder does not list is
// not deleted, and names that could stand for something else are refused outright.
TEST_F(BackupRunTest, DeletesOnlyADumpTheDumpFolderLists) {
    // Reply is what the script answers. Downloads says whether the run gets as far as downloading
    // before it fails.
    struct TCase {
        std::string Reply;
        std::string Line;  // the log line that ends the run
        bool Downloads;
    };
    // A plain name that is not in the dump folder is downloaded past and then not found. ".." and
    // a name with a leading space are refused as script replies before any download.
    const std::vector<TCase> cases = {
        {"index.html",
         "Kritická chyba: Záloha databáze index.html nebyla ve složce /www/zalohy-db/ na FTP "
         "nalezena. — " +
             cHintNotFound,
         true},
        {"..",
         "Script nevrátil název souboru se zálohou: zkontrolujte adresu a heslo scriptu v "
         "Nastavení.",
         false},
        {" index.html",
         "Script nevrátil název souboru se zálohou: zkontrolujte adresu a heslo scriptu v "
         "Nastavení.",
         false},
    };
    THttpTestServer script;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Reply);
        ConfigureSite();
        // Each case points the script at a reply of its own.
        Set(SettingKeys::BackupScript, script.Origin() + "/body/" + THttpTestServer::Hex(c.Reply));
        Reporter = std::make_shared<TRecordingReporter>();
        EXPECT_TRUE(RunBackup().empty());
        EXPECT_EQ(Reporter->Lines().back(), c.Line) << Reporter->Log();
        EXPECT_EQ(Reporter->Log().find("Stahuji ") != std::string::npos, c.Downloads);
        // No DELE may be sent in any case.
        for (const std::string& command : Hosting.FtpCommands()) {
            EXPECT_NE(command.rfind("DELE", 0), 0u) << command;
        }
        // The web folder's index.html must survive the run.
        EXPECT_TRUE(fs::exists(Hosting.WebFolder() + "index.html"));
        ExpectCleanedUp();
    }
}

// A dump folder outside the downloaded folder never reaches the archive: the dump stays on
// the host rather than lose its only copy, and the run says it was not found.
TEST_F(BackupRunTest, KeepsADumpTheWalkDidNotDownload) {
    ConfigureSite();
    // The downloaded folder is narrowed to /www/dokumenty/, while the dump folder /www/zalohy-db/
    // lies outside it.
    Set(SettingKeys::FtpDir, "/www/dokumenty/");
    EXPECT_TRUE(RunBackup().empty());
    const std::string dump = WrittenDump();
    ASSERT_FALSE(dump.empty());
    EXPECT_EQ(Reporter->Lines().back(),
              "Kritická chyba: Záloha databáze " + dump +
                  " nebyla ve složce /www/zalohy-db/ na FTP nalezena. — " + cHintNotFound)
        << Reporter->Log();
    // No DELE is sent, so the dump keeps its only copy.
    for (const std::string& command : Hosting.FtpCommands()) {
        EXPECT_NE(command.rfind("DELE", 0), 0u) << command;
    }
    // The dump is still present in the host's dump folder.
    EXPECT_TRUE(fs::exists(Hosting.WebFolder() + "zalohy-db/" + dump));
    ExpectCleanedUp();
}

// A run cancelled while the script has written its dump but not yet answered: the dump whose
// name carries the run's token is deleted; a script that ignores the token leaves a dump
// nothing can tell apart, and the log names the folder to check.
TEST_F(BackupRunTest, ADumpOfARequestCancelledBeforeTheReplyIsFoundByTheRunToken) {
    struct TCase {
        const char* Script;
        bool Removed;
    };
    // One script puts the run's token in the dump's name, and the other ignores it.
    const TCase cases[] = {{"slow-dump.php", true}, {"slow-tokenless-dump.php", false}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Script);
        Hosting.RestartWeb();  // PHP's server answers one request at a time
        ConfigureSite();
        // Keeps the site's script URL and swaps only the "dump.php" part for the case's script.
        Set(SettingKeys::BackupScript, Replace(Hosting.ScriptUrl(), "dump.php", c.Script));
        Reporter = std::make_shared<TRecordingReporter>();
        // Counted beforehand, so the poll below can see this run's new dump appear.
        const size_t before = Hosting.WrittenDumps().size();
        const auto cancel = std::make_shared<TCancel>();
        // The lambda captures by reference, which holds only because the thread is joined within
        // this pass.
        std::thread run([&] { TFtpThread::Run(dmUtils, Reporter, rs, Options, cancel); });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Waits up to 30 s for the slow script to write its dump, which happens before it answers.
        while (Hosting.WrittenDumps().size() == before &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Cancels after the dump exists but before the script has replied.
        cancel->Request();
        run.join();
        // Exactly one new dump must have been written.
        ASSERT_EQ(Hosting.WrittenDumps().size(), before + 1) << Reporter->Log();
        const std::string dump = WrittenDump();
        const auto left = Hosting.Dumps();
        // The host keeps no dump exactly when the script used the token.
        EXPECT_EQ(left.empty(), c.Removed) << Reporter->Log();
        const std::string removedLine =
            "Záloha databáze " + dump + " byla smazána z FTP (složka /www/zalohy-db/).";
        const std::string checkLine =
            "Upozornění: na FTP ve složce /www/zalohy-db/ mohla zůstat záloha databáze (skript "
            "neodpověděl a zálohu podle jména nelze najít); zkontrolujte ji prosím a případnou "
            "zálohu smažte ručně.";
        EXPECT_EQ(Reporter->Lines().back(), c.Removed ? removedLine : checkLine) << Reporter->Log();
        ASSERT_EQ(Reporter->Summaries().size(), 1u);
        // Without the token, the summary's DumpLeft is expected to be true, an empty name and the
        // dump folder, in brace order.
        const TDumpLeft expectedLeft =
            c.Removed ? TDumpLeft{} : TDumpLeft{true, "", "/www/zalohy-db/"};
        EXPECT_EQ(Reporter->Summaries()[0].DumpLeft, expectedLeft);
        // Removes what was left, so the next pass starts with an empty dump folder.
        for (const std::string& name : left) {
            std::filesystem::remove(Hosting.WebFolder() + "zalohy-db/" + name);
        }
        ExpectCleanedUp();
    }
}

// A host whose web folder holds a name of 300 bytes, which no Linux file system takes.
class BackupRunLongNameTest : public BackupRunTest {
  protected:
    BackupRunLongNameTest() : BackupRunTest({"--long-name", "/www=300"}) {}
};

TEST_F(BackupRunLongNameTest, ANameLongerThanTheDiskHoldsIsArchivedUnderItsOwnName) {
    // 4000 bytes of test data.
    const std::string bytes = Noise(4000, 5);
    WriteFileBytes(Hosting.WebFolder() + "LONG", bytes);
    ConfigureSite();
    const std::string archive = RunBackup();
    ASSERT_FALSE(archive.empty()) << Reporter->Log();

    // SHA-256 of the data through OpenSSL's one-shot EVP_Digest, which returns 1 on success.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    ASSERT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr), 1);
    std::vector<std::string> expected = Hosting.ExpectedArchive(WrittenDump());
    // The expected archive line: the hex digest, the size 4000, and a name of 300 'l' characters.
    expected.push_back(ToHex(std::string(reinterpret_cast<const char*>(digest), length)) +
                       " 4000 " + std::string(300, 'l'));
    // Sorted after the push, so the added line sits where it belongs in the listing's order.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(TSampleHosting::ArchiveContents(archive), expected) << Reporter->Log();
    // The long name must not make the run report itself incomplete.
    EXPECT_EQ(Reporter->Log().find("Záloha není úplná"), std::string::npos) << Reporter->Log();
    ExpectCleanedUp();
}

// The shipped script on a host whose replies never end in time: the dump is written, but
// the request times out before an answer comes. The dump that carries the run's token is
// found and deleted; nothing else in the folder is touched.
TEST(BackupRunDumpTimeoutTest, ADumpWhoseRequestTimedOutIsFoundByTheRunTokenAndRemoved) {
    const std::string python = "/usr/bin/python3";
    TTempDir root;
    const std::string hostingRoot = root.Path() + "hosting";
    // An output buffer under the script's own: the script empties it before it answers, and
    // that waits a minute, so the dump is written but no reply comes in time.
    const std::string slowReply = root.Path() + "slow-reply.php";
    // The callback sleeps 60 s once, on the first flush, then hands the buffer back unchanged.
    WriteFileBytes(slowReply,
                   "<?php ob_start(function ($buffer) {\n"
                   "    static $slept = false;\n"
                   "    if (!$slept) { $slept = true; sleep(60); }\n"
                   "    return $buffer;\n"
                   "});\n");
    // The auto_prepend_file setting runs the slow-reply file before each request to the script.
    const TServerProcess script(
        {python, SourcePath("tests/servers/script_hosting.py"), "--root", hostingRoot, "--password",
         TSampleHosting::cScriptPassword, "--php-ini", "auto_prepend_file=" + slowReply},
        180);
    const std::string dumpFolder = hostingRoot + "/www/db/";
    // Another run's dump in the same folder. The run must leave it untouched.
    const std::string othersDump = "db-20240101-120000-aaaaaaaaaaaaaaaa.sql";
    WriteFileBytes(dumpFolder + othersDump, "-- another run's dump\n");
    const TServerProcess ftp({python, SourcePath("tests/servers/ftp_server.py"), "--root",
                              hostingRoot, "--user", TSampleHosting::cFtpUser, "--password",
                              TSampleHosting::cFtpPassword});

    TTempDir profile;
    TdmUtils dmUtils{profile / "config", profile / "Dokumenty/Murno"};
    namespace K = SettingKeys;
    // Settings are written directly, because this test has no fixture.
    TSettingsFile ini(dmUtils.AppCfgFile());
    ini.WriteString(K::Section, K::FtpAddress, "127.0.0.1:" + std::to_string(ftp.Port()));
    ini.WriteString(K::Section, K::FtpUserName, TSampleHosting::cFtpUser);
    ini.WriteString(K::Section, K::FtpPassword, dmUtils.ToFish(TSampleHosting::cFtpPassword));
    ini.WriteString(K::Section, K::FtpDir, "/www/");
    ini.WriteString(K::Section, K::BackupScript,
                    "http://127.0.0.1:" + std::to_string(script.Port()) + "/murno-dump.php");
    ini.WriteString(K::Section, K::BackupPassword, dmUtils.ToFish(TSampleHosting::cScriptPassword));
    ini.WriteString(K::Section, K::DbBackupDir, "/www/db/");
    TWorkerOptions options;
    // 3000 ms is far below the 60 s sleep, so the HTTP request times out after the dump is
    // written.
    options.Http.ReceiveTimeoutMs = 3000;
    options.FtpReplySeconds = 10;
    options.FtpDataStallSeconds = 10;
    options.FtpRetryDelay = std::chrono::milliseconds(50);
    const auto reporter = std::make_shared<TRecordingReporter>();
    TRegionalSettings rs;
    TBackupRun worker(dmUtils, reporter, rs, options);
    worker.Execute();

    // The run fails, so it leaves no archive.
    EXPECT_EQ(worker.ArchivePath(), "") << reporter->Log();
    // The run's own dump has the "db-", 8 digits, "-", 6 digits, "-", 16 characters shape, and the
    // last line must report it removed.
    const std::regex removed(
        "Záloha databáze db-[0-9]{8}-[0-9]{6}-[a-z0-9]{16}\\.sql byla smazána z FTP "
        "\\(složka /www/db/\\)\\.");
    ASSERT_FALSE(reporter->Lines().empty());
    EXPECT_TRUE(std::regex_match(reporter->Lines().back(), removed)) << reporter->Log();
    // Only another run's dump is left (besides the script's own guards of the folder).
    std::vector<std::string> dumpsLeft;
    // Only names starting with "db-" count, which leaves out the script's other files in the
    // folder.
    for (const auto& entry : fs::directory_iterator(dumpFolder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("db-", 0) == 0) {
            dumpsLeft.push_back(name);
        }
    }
    EXPECT_EQ(dumpsLeft, std::vector<std::string>{othersDump}) << reporter->Log();
}

// A host whose data connections are slow (a large file takes a minute) and where one file's
// data never comes.
class BackupRunSlowHostTest : public BackupRunTest {
  protected:
    // Data connections run at 1000000 bytes per second, and zasek.bin's data never arrives.
    BackupRunSlowHostTest()
        : BackupRunTest({"--slow-data", "1000000", "--stall-data", "zasek.bin"}) {}

    // Runs a backup on a thread of its own and cancels it once the log shows `trigger`;
    // returns how long the run took after the cancel.
    std::chrono::milliseconds CancelWhen(const std::string& trigger) {
        // The cancel token is shared with the run, which checks it from its own thread.
        const auto cancel = std::make_shared<TCancel>();
        std::thread run([&] { TFtpThread::Run(dmUtils, Reporter, rs, Options, cancel); });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Polls the log every 20 ms for the trigger, for at most 30 s.
        while (Reporter->Log().find(trigger) == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(500));  // well inside the wait
        // Timing starts just before the cancel request, so it measures only how quickly the run
        // ends.
        const auto asked = std::chrono::steady_clock::now();
        cancel->Request();
        run.join();
        // The lambda's captures stay valid because join comes before the return.
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - asked);
    }
};

TEST_F(BackupRunSlowHostTest, CancelEndsTheRunWithinTwoSecondsAndLeavesNothingBehind) {
    struct TCase {
        const char* Name;
        bool SilentScript;
        std::string Trigger;
        bool DumpMade;
    };
    // The first case cancels while the script never answers, so no dump exists. The second cancels
    // mid-download, after the dump has been made.
    const std::vector<TCase> cases = {
        {"waiting on a silent dump script", true,
         "Čekám na ukončení zálohy databáze (max. dvě minuty)", false},
        {"in the middle of a large RETR", false, "Stahuji /www/velky.bin", true},
    };
    // 64 MiB at 1 MB/s: the retrieval is still running when the cancel comes.
    const std::string large = Hosting.WebFolder() + "velky.bin";
    // An empty file resized to 64u << 20 = 67108864 bytes. At 1000000 bytes per second that takes
    // about 67 s.
    WriteFileBytes(large, "");
    fs::resize_file(large, 64u << 20);
    THttpTestServer script;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ConfigureSite();
        // Only the first case uses the silent endpoint. The second keeps the site's script, which
        // does write a dump.
        if (c.SilentScript) {
            Set(SettingKeys::BackupScript, script.Origin() + "/silent");
        }
        Reporter = std::make_shared<TRecordingReporter>();
        const auto took = CancelWhen(c.Trigger);

        // The run must end less than 2000 ms after the cancel request.
        EXPECT_LT(took, std::chrono::milliseconds(2000)) << Reporter->Log();
        EXPECT_NE(Reporter->Log().find("Zálohování bylo přerušeno"), std::string::npos)
            << Reporter->Log();
        EXPECT_EQ(Reporter->Log().find("Kritická chyba"), std::string::npos) << Reporter->Log();
        // Only the lock file and the logs folder may remain in the data folder.
        EXPECT_EQ(LeftInDataFolder(dmUtils.AppDataDir()), std::vector<std::string>{});
        EXPECT_TRUE(Hosting.Dumps().empty()) << "the dump stayed on the host";
        const auto commands = Hosting.FtpCommands();
        // Counts a DELE only when a dump name exists to compare against.
        const bool deleted = std::any_of(commands.begin(), commands.end(), [&](const auto& line) {
            return !WrittenDump().empty() && line == "DELE " + WrittenDump();
        });
        EXPECT_EQ(deleted, c.DumpMade);
        if (c.DumpMade) {
            EXPECT_EQ(Reporter->Lines().back(),
                      "Záloha databáze " + WrittenDump() +
                          " byla smazána z FTP (složka /www/zalohy-db/).");
        }
        // The lock is free again, so a new lock can be taken on the same folder.
        EXPECT_NO_THROW(TBackupLock lock(dmUtils.AppDataDir())) << "the lock is still held";
        ExpectCleanedUp();
    }
}

TEST_F(BackupRunSlowHostTest, FailureAfterTheDumpRemovesItFromTheHost) {
    // The file's contents are never delivered, because the server stalls on zasek.bin.
    WriteFileBytes(Hosting.WebFolder() + "zasek.bin", "data that never comes");
    // A 1 s stall limit makes the transfer fail quickly.
    Options.FtpDataStallSeconds = 1;
    ConfigureSite();
    // With one retry, the stalled transfer fails for good soon after.
    Set(SettingKeys::Retries, "1");
    EXPECT_TRUE(RunBackup().empty());
    ASSERT_FALSE(WrittenDump().empty()) << Reporter->Log();
    // The fatal line must come first, and the dump's removal right after it.
    ExpectRunsInOrder(
        {{"Kritická chyba: Přenos dat se zastavil: ze serveru nepřišla 1 s žádná "
          "data. — Zálohu se nepodařilo dokončit: zkontrolujte Nastavení a připojení k "
          "internetu a zkuste zálohu zopakovat.",
          "Záloha databáze {DUMP} byla smazána z FTP (složka /www/zalohy-db/)."}});
    EXPECT_TRUE(Hosting.Dumps().empty());
    EXPECT_TRUE(ArchivesIn(dmUtils.AppDataDir()).empty());
    ExpectCleanedUp();
}

// A host that turns every login away as one connection too many.
class BackupRunBusyHostTest : public BackupRunTest {
  protected:
    // The server answers every PASS with a 421 reply.
    BackupRunBusyHostTest() : BackupRunTest({"--reply-421", "PASS"}) {}
};

TEST_F(BackupRunBusyHostTest, TheFirstLoginIsTriedAgainThenFailsWithTheServersReason) {
    ConfigureSite();
    // Retries 2 means three logins in all: the log shows attempt 2 of 3 and 3 of 3, and PASS
    // appears three times.
    Set(SettingKeys::Retries, "2");
    EXPECT_TRUE(RunBackup().empty());
    ExpectRunsInOrder({{"Připojuji se k {HOST} ...",
                        "Dočasná chyba (Server is going down for maintenance.), zkouším znovu: "
                        "pokus 2 z 3.",
                        "Dočasná chyba (Server is going down for maintenance.), zkouším znovu: "
                        "pokus 3 z 3."}});
    EXPECT_NE(Reporter->Log().find("Kritická chyba: Server is going down for maintenance."),
              std::string::npos)
        << Reporter->Log();
    const auto commands = Hosting.FtpCommands();
    // The command log masks each password as "******".
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "PASS ******"), 3);
    // No dump was written, so the script was never asked.
    EXPECT_TRUE(Hosting.WrittenDumps().empty()) << "the script was asked";
    ExpectCleanedUp();
}

// A cancel during the wait before the next login ends the run at once.
TEST_F(BackupRunBusyHostTest, ACancelEndsTheWaitBeforeTheNextLogin) {
    ConfigureSite();
    // A 1 s delay between logins gives the cancel time to land inside it.
    Options.FtpRetryDelay = std::chrono::seconds(1);
    const auto cancel = std::make_shared<TCancel>();
    std::thread run([&] { TFtpThread::Run(dmUtils, Reporter, rs, Options, cancel); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Waits until the first temporary error has been logged. The run is in its retry delay after
    // that.
    while (Reporter->Log().find("Dočasná chyba (") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // inside the 1 s wait
    const auto asked = std::chrono::steady_clock::now();
    cancel->Request();
    run.join();
    // Ending in under 1000 ms shows the cancel did not sit out the delay.
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(1000));
    EXPECT_NE(Reporter->Log().find("Zálohování bylo přerušeno"), std::string::npos)
        << Reporter->Log();
    const auto commands = Hosting.FtpCommands();
    // Only the first login happened.
    EXPECT_EQ(std::count(commands.begin(), commands.end(), "PASS ******"), 1);
    EXPECT_TRUE(Hosting.WrittenDumps().empty());
    ExpectCleanedUp();
}

// Fails the way a fault of the program does: an std::out_of_range out of the run's own call,
// once, when the files have been downloaded.
class TFaultyReporter : public TRecordingReporter {
  public:
    // Throws on the first "Soubory staženy" line only. Later identical lines go to the base class.
    void WriteLine(const std::string& message) override {
        if (message == "Soubory staženy" && !FFailed) {
            FFailed = true;
            throw std::out_of_range("vector::_M_range_check: __n (which is 7) >= 3");
        }
        TRecordingReporter::WriteLine(message);
    }

  private:
    // Makes sure the exception is thrown once.
    bool FFailed = false;
};

// A fault of the program is not shown as a failure of the server: the run fails, says where
// its record is, and cleans up as after any failure.
TEST_F(BackupRunTest, AFaultOfTheProgramIsAnInternalError) {
    ConfigureSite();
    const auto reporter = std::make_shared<TFaultyReporter>();
    TBackupRun worker(dmUtils, reporter, rs, Options);
    worker.Execute();

    // The run record's path, which the failure message must name.
    const std::string record = worker.Result().LogPath;
    ASSERT_FALSE(record.empty()) << reporter->Log();
    const std::string expected =
        "Vnitřní chyba programu: vector::_M_range_check: __n (which is 7) >= 3. Podrobnosti "
        "jsou v záznamu běhu " +
        record + ".";
    // Exactly one internal-error line, carrying the exception text and the record path.
    const auto shown = reporter->LinesStartingWith("Vnitřní chyba programu: ");
    EXPECT_EQ(shown, std::vector<std::string>{expected}) << reporter->Log();
    EXPECT_EQ(reporter->Log().find("Kritická chyba"), std::string::npos) << reporter->Log();
    // The record file contains the same message.
    EXPECT_NE(ReadFileBytes(record).find(expected), std::string::npos);
    EXPECT_EQ(worker.ArchivePath(), "");
    EXPECT_TRUE(ArchivesIn(dmUtils.AppDataDir()).empty());
    ASSERT_EQ(reporter->Summaries().size(), 1u);
    // The summary reports a failure whose reason is that message.
    EXPECT_EQ(reporter->Summaries().back().Outcome, TRunOutcome::Failure);
    EXPECT_EQ(reporter->Summaries().back().Reason, expected);
    // The dump is removed after this failure too.
    EXPECT_TRUE(Hosting.Dumps().empty()) << "the dump stayed on the host";
    // This test uses its own reporter, so it checks the tmp folder directly instead of calling
    // ExpectCleanedUp.
    EXPECT_FALSE(fs::exists(TmpDir())) << reporter->Log();
}

TEST(TBackupLockTest, SeparateDataFoldersDoNotBlockEachOther) {
    TTempDir first, second;
    // `a` holds the first folder's lock until the test ends. A lock on the second folder succeeds,
    // and a second lock on the first folder throws.
    TBackupLock a(first.Path());
    EXPECT_NO_THROW(TBackupLock b(second.Path()));
    EXPECT_THROW(TBackupLock c(first.Path()), EBackupRunning);
}

}  // namespace
