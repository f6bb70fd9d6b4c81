/*
 * Runs one backup on a worker thread. Start launches it detached and hands ownership to the
 * thread, while Run executes it and waits for the archive path. Execute resets the run's state and
 * runs the stages: database dump, temporary folder, FTP download, removal of the dump from the
 * server, and packing. It turns their result or exception into the run summary. CleanUp then
 * closes the session, removes the temporary folder, releases the backup lock and reports the end,
 * in the order its comments give.
 */
#include "backup/TFtpThread.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "backup/ECancelled.h"
#include "backup/TArchivePacker.h"
#include "backup/TDumpRequest.h"
#include "common/EMurnoError.h"
#include "common/Paths.h"
#include "common/TPlatformThread.h"
#include "settings/TRunSettings.h"
#include "settings/TSettingsFile.h"

namespace {

// The stack size, 4 MiB, given to the thread the run executes on.
constexpr size_t cStackSize = 4 * 1024 * 1024;

// The platform's refusal to start a thread, in the words the user sees.
EMurnoError ThreadError(const std::system_error& error) {
    return EMurnoError("Nelze spustit vlákno zálohování: " + error.code().message());
}

}  // namespace

TFtpThread::TFtpThread(TdmUtils dmUtils, std::shared_ptr<TReporter> reporter, TRegionalSettings rs,
                       TWorkerOptions options, TCancelPtr cancel)
    : FdmUtils(std::move(dmUtils)),
      FReporter(std::move(reporter)),
      FRegionalSettings(std::move(rs)),
      FOptions(std::move(options)),
      FProgress(*FReporter, std::move(cancel)),
      TmpDir(FdmUtils.AppDataDir() + "tmp" + PathDelimiter()) {}

void TFtpThread::Execute() noexcept {
    LFile.clear();
    FArchivePath.clear();
    FSummary = TRunSummary{};
    FStartMs = TProgressMeter::SteadyClock()();
    FReporter->SetRunning(true);
    try {
        BackupStages();
        // An empty archive path without an exception means Incomplete, as when a failed dump
        // request made the stages return early.
        FSummary.Outcome = FArchivePath.empty() ? TRunOutcome::Incomplete : TRunOutcome::Success;
    } catch (const ECancelled& error) {
        FSummary.Outcome = TRunOutcome::Cancelled;
        FSummary.Reason = error.what();
        // A cancel gets its own outcome and is logged with its own text, without the
        // critical-error prefix.
        FReporter->ToMainThread(error.what());
    } catch (const std::exception& error) {
        FSummary.Outcome = TRunOutcome::Failure;
        FSummary.Reason = error.what();
        FReporter->ToMainThread(std::string("Kritická chyba: ") + error.what());
    }
    // Reached after success and after every caught exception alike, so the clean-up happens on
    // each of these paths.
    CleanUp();
}

void TFtpThread::BackupStages() {
    // Read inside the error trap: a damaged settings file or stored password ends the run with
    // a log line instead of taking the thread down.
    const TRunSettings settings =
        TRunSettings::Read(TSettingsFile(FdmUtils.AppCfgFile()), FdmUtils);
    TReporter& reporter = *FReporter;

    reporter.ToMainThread("Zálohování začíná ...");
    reporter.ToMainThread("");
    const TDumpResult F = TDumpRequest(FdmUtils, reporter, FOptions.Http)
                              .DoDatabaseBackup(settings.BackupScript, settings.BackupPassword);
    if (F.Kind == TDumpResult::TKind::Failed) {
        return;  // the dump request has logged why
    }

    // Checked between stages, so a cancel during the dump stops the run before anything is
    // downloaded.
    FProgress.CheckCancel();
    CreateTmpDir();

    Ftp = std::make_unique<TFtpClient>();
    Ftp->SetTimeouts(FOptions.FtpReplySeconds, FOptions.FtpDataStallSeconds);
    // The download holds a reference to the client and adds bytes to FProgress, so both members
    // stay alive until CleanUp.
    FDownload = std::make_unique<TFtpDownload>(*Ftp, reporter, FRegionalSettings, LFile);
    FDownload->SetProgress(&FProgress);
    FDownload->Run(settings, TmpDir);
    reporter.ToMainThread("Soubory staženy");
    reporter.ToMainThread("");

    // Runs only when the dump request produced a file and a folder for it is set. ChangeDir
    // resolves a relative folder from the login folder, not from where the walk ended.
    if (!settings.DbBackupDir.empty() && F.Kind == TDumpResult::TKind::Dump) {
        reporter.ToMainThread("Mažu zálohy DB z FTP");
        Ftp->ChangeDir(settings.DbBackupDir);
        Ftp->Delete(F.Name);
        reporter.ToMainThread("Hotovo ...");
        reporter.ToMainThread("");
    }
    Ftp->Disconnect();
    reporter.PostSpeed("");
    FProgress.Flush();
    const TProgress downloaded = FProgress.Current();
    FSummary.Files = downloaded.FilesDone;
    FSummary.Bytes = downloaded.BytesDone;
    FProgress.CheckCancel();

    TPackJob job;
    job.TmpDir = TmpDir;
    job.TargetDir = settings.TargetDir;
    job.AppDataDir = FdmUtils.AppDataDir();
    job.FtpUserName = settings.FtpUserName;
    job.Stamp = FdmUtils.GetFileName(FRegionalSettings);  // taken when packing begins
    job.Cancelled = [this] { return FProgress.CancelRequested(); };
    // The returned path becomes the archive path; an empty one leaves the outcome Incomplete.
    FArchivePath = TArchivePacker(reporter).Pack(LFile, job);
}

void TFtpThread::CreateTmpDir() {
    FReporter->ToMainThread("");
    FReporter->ToMainThread("Vytvářím dočasný adresář pro uložení stahovaných souborů");
    FReporter->ToMainThread(TmpDir);
    // Leftovers of a run that was killed are thrown away first.
    RemoveTmpDir();
    std::error_code ignored;
    // Errors are ignored here; the walk calls create_directories again for each folder it enters.
    std::filesystem::create_directories(TmpDir, ignored);
    FReporter->ToMainThread("");
}

void TFtpThread::RemoveTmpDir() {
    std::error_code ignored;
    // The same folder as TmpDir, written without the trailing delimiter.
    std::filesystem::remove_all(FdmUtils.AppDataDir() + "tmp", ignored);
}

void TFtpThread::CleanUp() noexcept {
    // Only a live session is closed; any error from the goodbye is swallowed so that the clean-up
    // continues.
    if (Ftp && Ftp->Connected()) {
        try {
            Ftp->Disconnect();
        } catch (const std::exception&) {
            // The session is being abandoned; a failed goodbye changes nothing.
        }
    }
    FDownload.reset();  // takes its handlers off Ftp, so it goes first
    Ftp.reset();
    RemoveTmpDir();
    // Released before Running drops, so that whoever sees the run end can start the next.
    FLock.reset();
    // Reported after the lock is released and before Running drops.
    ReportEnd();
    FReporter->SetRunning(false);
}

void TFtpThread::ReportEnd() noexcept {
    if (FSummary.Outcome != TRunOutcome::Success) {
        // What came before the failure still counts.
        const TProgress reached = FProgress.Current();
        // Counts are copied only when the run stopped during the download phase. Otherwise the
        // summary keeps whatever BackupStages had set.
        if (reached.Phase == TProgressPhase::Download) {
            FSummary.Files = reached.FilesDone;
            FSummary.Bytes = reached.BytesDone;
        }
    }
    FSummary.ArchivePath = FArchivePath;
    if (!FArchivePath.empty()) {
        std::error_code unknown;
        const auto size =
            std::filesystem::file_size(std::filesystem::u8path(FArchivePath), unknown);
        // A size that cannot be read is reported as 0.
        FSummary.ArchiveBytes = unknown ? 0 : static_cast<int64_t>(size);
    }
    FSummary.DurationMs = TProgressMeter::SteadyClock()() - FStartMs;
    try {
        FReporter->RunFinished(FSummary);
    } catch (const std::exception&) {
        // The end of a run is reported by the clean-up, which must not throw.
    }
}

void TFtpThread::Start(TdmUtils dmUtils, std::shared_ptr<TReporter> reporter, TRegionalSettings rs,
                       TWorkerOptions options, TCancelPtr cancel) {
    // The lock is taken on the calling thread before the worker is built.
    auto lock = std::make_unique<TBackupLock>(dmUtils.AppDataDir());
    auto worker =
        std::make_unique<TFtpThread>(std::move(dmUtils), std::move(reporter), std::move(rs),
                                     std::move(options), std::move(cancel));
    worker->FLock = std::move(lock);
    TFtpThread* const raw = worker.get();
    try {
        TPlatformThread::StartDetached(
            [raw] {
                // The thread adopts the pointer and deletes the worker, together with its lock,
                // when Execute returns.
                const std::unique_ptr<TFtpThread> self(raw);
                self->Execute();
            },
            cStackSize);
    } catch (const std::system_error& error) {
        throw ThreadError(error);
    }
    // Released only after the start succeeded. If StartDetached throws, worker still owns the
    // object and deletes it along with the lock.
    worker.release();  // the thread owns it now
}

std::string TFtpThread::Run(TdmUtils dmUtils, std::shared_ptr<TReporter> reporter,
                            TRegionalSettings rs, TWorkerOptions options, TCancelPtr cancel) {
    auto lock = std::make_unique<TBackupLock>(dmUtils.AppDataDir());
    TFtpThread worker(std::move(dmUtils), std::move(reporter), std::move(rs), std::move(options),
                      std::move(cancel));
    worker.FLock = std::move(lock);
    try {
        // Blocks until Execute returns, so the worker and its lock live on this stack. The path
        // returned is empty unless an archive was made.
        TPlatformThread::RunAndWait([&worker] { worker.Execute(); }, cStackSize);
    } catch (const std::system_error& error) {
        throw ThreadError(error);
    }
    return worker.FArchivePath;
}
