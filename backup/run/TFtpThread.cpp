#include "backup/run/TFtpThread.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>
#include <utility>

#include "backup/archive/TArchivePacker.h"
#include "backup/archive/TArchiveRetention.h"
#include "backup/base/ECancelled.h"
#include "backup/ftp/TFtpLogin.h"
#include "backup/run/TDumpCopy.h"
#include "backup/run/TDumpRemoval.h"
#include "backup/run/TDumpRequest.h"
#include "backup/run/TErrorHint.h"
#include "backup/run/TRunLog.h"
#include "backup/run/TServerTrust.h"
#include "backup/trust/EUntrustedServer.h"
#include "common/EMurnoError.h"
#include "common/Paths.h"
#include "common/TPlatformThread.h"
#include "common/Texts.h"
#include "settings/TRunSettings.h"
#include "settings/TSettingsFile.h"

namespace {

constexpr size_t cStackSize = 4 * 1024 * 1024;

// The platform's refusal to start a thread, in the words the user sees.
EMurnoError ThreadError(const std::system_error& error) {
    return EMurnoError(TErrorKind::Internal,
                       Texts::Backup::ThreadNotStarted(error.code().message()));
}

}  // namespace

TFtpThread::TFtpThread(TdmUtils dmUtils, std::shared_ptr<TReporter> reporter, TRegionalSettings rs,
                       TWorkerOptions options, TCancelPtr cancel)
    : FdmUtils(std::move(dmUtils)),
      FReporter(std::move(reporter)),
      FRegionalSettings(std::move(rs)),
      FOptions(std::move(options)),
      FCancel(std::move(cancel)),
      FProgress(*FReporter, FCancel),
      TmpDir(FdmUtils.AppDataDir() + "tmp" + PathDelimiter()) {}

void TFtpThread::Execute() noexcept {
    LFile.clear();
    FTransport.reset();
    FPlainTextWarned = false;
    FResult = {};
    FDumpOnHost.clear();
    FSummary = TRunSummary{};
    FStartMs = TProgressMeter::SteadyClock()();
    FReporter->SetRunning(true);
    try {
        BackupStages();
        FSummary.Outcome = FResult.ArchivePath.empty()     ? TRunOutcome::Incomplete
                           : FResult.UnreadableFolders > 0 ? TRunOutcome::Partial
                                                           : TRunOutcome::Success;
    } catch (const std::exception& error) {
        // A stage stopped by the cancel may report it as a failure of its own (an aborted
        // transfer): the request decides.
        if (FCancel && FCancel->Requested()) {
            FSummary.Outcome = TRunOutcome::Cancelled;
            FSummary.Reason = Texts::Backup::cInterrupted;
            FReporter->ToMainThread(Texts::Backup::cInterrupted);
        } else {
            FSummary.Outcome = TRunOutcome::Failure;
            FSummary.Reason = error.what();
            // Anything but an EMurnoError is a fault of the program, not of the server.
            const auto* failure = dynamic_cast<const EMurnoError*>(&error);
            const TErrorKind kind = failure != nullptr ? failure->Kind() : TErrorKind::Internal;
            FReporter->ToMainThread(std::string(Texts::Backup::cCriticalError) +
                                    TErrorHint::Explained(error.what(), kind));
            if (const auto* untrusted = dynamic_cast<const EUntrustedServer*>(&error)) {
                FReporter->ServerNotTrusted(untrusted->Identity());
            }
        }
    }
    CleanUp();
}

void TFtpThread::ThrowIfCancelled() const {
    if (FCancel && FCancel->Requested()) {
        throw ECancelled(Texts::Backup::cInterrupted);
    }
}

void TFtpThread::BackupStages() {
    // Read inside the error trap: a damaged settings file or stored password ends the run with
    // a log line instead of taking the thread down.
    FSettings = TRunSettings::Read(TSettingsFile(FdmUtils.AppCfgFile()), FdmUtils);
    const TRunSettings& settings = *FSettings;
    OpenRunLog(settings.FtpUserName);
    TReporter& reporter = *FReporter;

    reporter.ToMainThread(Texts::Backup::cBackupStarts);
    reporter.ToMainThread("");

    // Logged in before the script is asked: a wrong password or a server that cannot be
    // reached ends the run before a dump exists that nobody could remove.
    Ftp = std::make_unique<TFtpClient>();
    Ftp->SetTimeouts(FOptions.FtpReplySeconds, FOptions.FtpDataStallSeconds);
    Ftp->SetAbortCheck([this] { ThrowIfCancelled(); });
    reporter.ToMainThread(Texts::Backup::ConnectingTo(settings.FtpAddress));
    TFtpLogin::Connect(*Ftp, SecureSession(*Ftp, settings), settings.FtpUserName,
                       settings.FtpPassword, RetryPolicy(settings), reporter);
    WarnIfClearText();

    const TDumpResult F = TDumpRequest(reporter, FOptions.Http, FCancel)
                              .DoDatabaseBackup(settings.BackupScript, settings.BackupPassword);
    if (F.Kind == TDumpResult::TKind::Failed) {
        return;  // the dump request has logged why
    }
    if (F.Kind == TDumpResult::TKind::Dump) {
        FDumpOnHost = F.Name;
    }

    FProgress.CheckCancel();
    CreateTmpDir();

    FDownload = std::make_unique<TFtpDownload>(*Ftp, reporter, FRegionalSettings, LFile);
    FDownload->SetProgress(&FProgress);
    FDownload->SetRetryDelay(FOptions.FtpRetryDelay);
    // Compression keeps pace with the transfers on a thread of its own instead of waiting
    // for the last file.
    const TPackJob streamJob = PackJob(settings);
    FStream = std::make_unique<TArchiveStream>(TArchivePacker::ArchiveDir(streamJob),
                                               streamJob.Cancelled);
    FStream->RemovePackedFiles();  // the download folder goes at the end anyway
    FDownload->SetOnFile([this](const std::string& localPath) {
        FStream->Add(localPath, TArchivePacker::RelativeName(localPath, TmpDir));
    });
    FDownload->Run(settings, TmpDir);
    reporter.ToMainThread(Texts::Backup::cFilesDownloaded);
    reporter.ToMainThread("");

    if (!settings.DbBackupDir.empty() && !FDumpOnHost.empty()) {
        reporter.ToMainThread(Texts::Backup::cRemovingDump);
        RemoveDump(settings);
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

    ThrowIfCancelled();
    PackStreamed(settings);
    FResult.UnreadableFolders = FDownload->UnreadableFolders();
    if (FResult.UnreadableFolders > 0) {
        reporter.ToMainThread(Texts::Backup::BackupIncomplete(FResult.UnreadableFolders));
    } else {
        TArchiveRetention::RemoveOldArchives(reporter, FResult.ArchivePath, settings.FtpUserName,
                                             settings.KeepArchives, FRegionalSettings);
    }
}

std::string TFtpThread::SecureSession(TFtpClient& session, const TRunSettings& settings) {
    if (!FTransport) {
        FTransport = TServerTrust::Transport(settings, FdmUtils.AppCfgDir(), FOptions.FtpCaFile);
    }
    session.SetTransport(FTransport);
    return TServerTrust::EndpointOf(settings).Address;
}

void TFtpThread::WarnIfClearText() {
    if (FTransport->Protocol() == TFtpProtocol::Auto && !FTransport->Encrypted() &&
        !FPlainTextWarned) {
        FPlainTextWarned = true;
        FReporter->ToMainThread(Texts::Security::PlainText);
    }
}

TPackJob TFtpThread::PackJob(const TRunSettings& settings) const {
    TPackJob job;
    job.TmpDir = TmpDir;
    job.TargetDir = settings.TargetDir;
    job.AppDataDir = FdmUtils.AppDataDir();
    job.FtpUserName = settings.FtpUserName;
    job.Cancelled = [this] { return FProgress.CancelRequested(); };
    return job;
}

void TFtpThread::PackStreamed(const TRunSettings& settings) {
    TPackJob job = PackJob(settings);
    job.Stamp = FdmUtils.GetFileName(FRegionalSettings);  // taken when packing begins
    // The bytes received also count the listings: the files' own sizes are the total.
    int64_t total = 0;
    for (const std::string& path : LFile) {
        std::error_code missing;  // packing reports a missing file in its own words
        const auto size = std::filesystem::file_size(std::filesystem::u8path(path), missing);
        total += missing ? 0 : static_cast<int64_t>(size);
    }
    FProgress.StartPacking(static_cast<int64_t>(LFile.size()), total);
    const TArchiveStream::TPacked before = FStream->Watch(
        [this](int64_t bytes, bool fileDone) { FProgress.AddDone(fileDone ? 1 : 0, bytes); });
    FProgress.AddDone(before.Files, before.Bytes);
    FResult.ArchivePath = TArchivePacker(*FReporter).Pack(LFile, job, *FStream);
    FStream.reset();
}

void TFtpThread::OpenRunLog(const std::string& user) {
    auto log =
        std::make_shared<TRunLog>(FReporter, FdmUtils.AppDataDir(), user,
                                  FdmUtils.GetFileName(FRegionalSettings), FRegionalSettings);
    FResult.LogPath = log->Path();
    FReporter = std::move(log);
}

void TFtpThread::RemoveDump(const TRunSettings& settings) {
    const std::string name = FDumpOnHost;
    // Only a dump the walk has brought home may go: otherwise the host keeps the one copy.
    const std::string copy =
        TDumpCopy::LocalPath(settings.FtpDir, settings.DbBackupDir, name, TmpDir);
    if (copy.empty() || std::find(LFile.begin(), LFile.end(), copy) == LFile.end()) {
        FDumpOnHost.clear();  // the clean-up must leave it too
        throw EMurnoError(TErrorKind::NotFound,
                          Texts::Backup::DumpNotInFolder(name, settings.DbBackupDir));
    }
    const TDumpRemoval::TOutcome outcome = TDumpRemoval::Remove(
        *Ftp, settings.DbBackupDir, FDumpOnHost, RetryPolicy(settings), *FReporter);
    FDumpOnHost.clear();  // removed, or nothing there for the clean-up either
    if (outcome == TDumpRemoval::TOutcome::NotListed) {
        throw EMurnoError(TErrorKind::NotFound,
                          Texts::Backup::DumpNotInFolder(name, settings.DbBackupDir));
    }
}

TRetryPolicy TFtpThread::RetryPolicy(const TRunSettings& settings) const {
    return TRetryPolicy(settings.Retries, FOptions.FtpRetryDelay);
}

void TFtpThread::RemoveDumpLeftOnHost() noexcept {
    namespace T = Texts::Backup;
    if (FDumpOnHost.empty() || !FSettings || FSettings->DbBackupDir.empty()) {
        return;
    }
    const TRunSettings& settings = *FSettings;
    const std::string name = FDumpOnHost;
    FDumpOnHost.clear();
    try {
        if (Ftp) {
            // The run's session may be in the middle of anything; a fresh one is predictable.
            FDownload.reset();
            Ftp->Disconnect();
        }
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::seconds(cDumpCleanupSeconds);
        TFtpClient session;
        session.SetTimeouts(std::min<long>(FOptions.FtpReplySeconds, cDumpCleanupSeconds),
                            std::min<long>(FOptions.FtpDataStallSeconds, cDumpCleanupSeconds));
        // Bounded whether or not the run was cancelled: the cancel itself no longer stops it.
        session.SetAbortCheck([deadline] {
            if (std::chrono::steady_clock::now() >= deadline) {
                throw EMurnoError(TErrorKind::TimedOut, T::cCleanupTimedOut);
            }
        });
        TFtpLogin::Connect(session, SecureSession(session, settings), settings.FtpUserName,
                           settings.FtpPassword, RetryPolicy(settings), *FReporter);
        if (TDumpRemoval::Remove(session, settings.DbBackupDir, name, RetryPolicy(settings),
                                 *FReporter) == TDumpRemoval::TOutcome::NotListed) {
            FReporter->ToMainThread(T::DumpNotInFolder(name, settings.DbBackupDir));
            return;
        }
        session.Disconnect();
        FReporter->ToMainThread(T::DumpRemovedAfterFailure(name, settings.DbBackupDir));
    } catch (const std::exception& error) {
        FReporter->ToMainThread(T::DumpLeftOnHost(name, settings.DbBackupDir, error.what()));
    }
}

void TFtpThread::CreateTmpDir() {
    FReporter->ToMainThread("");
    FReporter->ToMainThread(Texts::Backup::cCreatingTmpDir);
    FReporter->ToMainThread(TmpDir);
    // Leftovers of a run that was killed are thrown away first.
    RemoveTmpDir();
    std::error_code ignored;
    std::filesystem::create_directories(TmpDir, ignored);
    FReporter->ToMainThread("");
}

void TFtpThread::RemoveTmpDir() {
    std::error_code ignored;
    std::filesystem::remove_all(FdmUtils.AppDataDir() + "tmp", ignored);
}

void TFtpThread::CleanUp() noexcept {
    RemoveDumpLeftOnHost();
    if (Ftp && Ftp->Connected()) {
        try {
            Ftp->Disconnect();
        } catch (const std::exception&) {
            // The session is being abandoned; a failed goodbye changes nothing.
        }
    }
    FDownload.reset();  // takes its handlers off Ftp, so it goes first
    Ftp.reset();
    FStream.reset();  // stops packing and removes the unfinished archive; reads from TmpDir
    RemoveTmpDir();
    // Released before Running drops, so that whoever sees the run end can start the next.
    FSettings.reset();
    FLock.reset();
    ReportEnd();
    FReporter->SetRunning(false);
}

void TFtpThread::ReportEnd() noexcept {
    if (FSummary.Outcome != TRunOutcome::Success && FSummary.Outcome != TRunOutcome::Partial) {
        // What came before the failure still counts.
        const TProgress reached = FProgress.Current();
        if (reached.Phase == TProgressPhase::Download) {
            FSummary.Files = reached.FilesDone;
            FSummary.Bytes = reached.BytesDone;
        }
    }
    FSummary.ArchivePath = FResult.ArchivePath;
    if (!FResult.ArchivePath.empty()) {
        std::error_code unknown;
        const auto size =
            std::filesystem::file_size(std::filesystem::u8path(FResult.ArchivePath), unknown);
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
    auto lock = std::make_unique<TBackupLock>(dmUtils.AppDataDir());
    auto worker =
        std::make_unique<TFtpThread>(std::move(dmUtils), std::move(reporter), std::move(rs),
                                     std::move(options), std::move(cancel));
    worker->FLock = std::move(lock);
    TFtpThread* const raw = worker.get();
    try {
        TPlatformThread::StartDetached(
            [raw] {
                const std::unique_ptr<TFtpThread> self(raw);
                self->Execute();
            },
            cStackSize);
    } catch (const std::system_error& error) {
        throw ThreadError(error);
    }
    worker.release();  // the thread owns it now
}

TRunResult TFtpThread::Run(TdmUtils dmUtils, std::shared_ptr<TReporter> reporter,
                           TRegionalSettings rs, TWorkerOptions options, TCancelPtr cancel) {
    auto lock = std::make_unique<TBackupLock>(dmUtils.AppDataDir());
    TFtpThread worker(std::move(dmUtils), std::move(reporter), std::move(rs), std::move(options),
                      std::move(cancel));
    worker.FLock = std::move(lock);
    try {
        TPlatformThread::RunAndWait([&worker] { worker.Execute(); }, cStackSize);
    } catch (const std::system_error& error) {
        throw ThreadError(error);
    }
    return worker.FResult;
}
