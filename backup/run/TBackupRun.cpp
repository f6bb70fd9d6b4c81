#include "backup/run/TBackupRun.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <utility>

#include "backup/archive/TArchivePacker.h"
#include "backup/archive/TArchiveRetention.h"
#include "backup/base/ECancelled.h"
#include "backup/base/TMaskingReporter.h"
#include "backup/ftp/TFtpLogin.h"
#include "backup/run/EDumpFailed.h"
#include "backup/run/TArchiveFolder.h"
#include "backup/run/TDiskRoom.h"
#include "backup/run/TDumpCopy.h"
#include "backup/run/TDumpRemoval.h"
#include "backup/run/TDumpRequest.h"
#include "backup/run/TErrorHint.h"
#include "backup/run/TRunLog.h"
#include "backup/run/TRunSecrets.h"
#include "backup/run/TRunToken.h"
#include "backup/run/TServerTrust.h"
#include "backup/trust/EUntrustedServer.h"
#include "common/EMurnoError.h"
#include "common/Paths.h"
#include "common/Texts.h"
#include "settings/TRunSettings.h"
#include "settings/TSettingsFile.h"
#include "sites/TSiteHistory.h"

TBackupRun::TBackupRun(TdmUtils dmUtils, std::shared_ptr<TReporter> reporter, TRegionalSettings rs,
                       TWorkerOptions options, TCancelPtr cancel)
    : FdmUtils(std::move(dmUtils)),
      FReporter(std::move(reporter)),
      FRegionalSettings(std::move(rs)),
      FOptions(std::move(options)),
      FCancel(std::move(cancel)),
      FProgress(*FReporter, FCancel),
      TmpDir(FdmUtils.AppDataDir() + "tmp" + PathDelimiter()) {}

void TBackupRun::Execute() noexcept {
    LFile.clear();
    FTransport.reset();
    FPlainTextWarned = false;
    FResult = {};
    FRunLog.reset();
    FDumpOnHost.clear();
    FSummary = TRunSummary{};
    FStartMs = TProgressMeter::SteadyClock()();
    FReporter->SetRunning(true);
    try {
        BackupStages();
        FSummary.Outcome = FResult.ArchivePath.empty() ? TRunOutcome::Incomplete
                           : FResult.UnreadableFolders > 0 || FResult.LeftOutFiles > 0
                               ? TRunOutcome::Partial
                               : TRunOutcome::Success;
    } catch (const std::exception& error) {
        // A stage stopped by the cancel may report it as a failure of its own (an aborted
        // transfer): the request decides.
        if (FCancel && FCancel->Requested()) {
            FSummary.Outcome = TRunOutcome::Cancelled;
            FSummary.Reason = Texts::Backup::cInterrupted;
            FReporter->WriteLine(Texts::Backup::cInterrupted);
        } else if (const auto* dump = dynamic_cast<const EDumpFailed*>(&error)) {
            // The run ends without an archive, as it does when no dump came to be; the lines
            // tell what the script did.
            // A script that got the request but whose answer never came may have written a
            // dump: the clean-up looks for it by the run's token. Otherwise there is none.
            if (!dump->MayHaveLeftDump()) {
                FDumpToken.clear();
            }
            FSummary.Outcome = TRunOutcome::Incomplete;
            for (const std::string& line : dump->Lines()) {
                FReporter->WriteLine(line);
            }
        } else if (const auto* failure = dynamic_cast<const EMurnoError*>(&error)) {
            FSummary.Outcome = TRunOutcome::Failure;
            FSummary.Reason = TErrorHint::Explained(failure->what(), failure->Kind());
            FReporter->WriteLine(Texts::Backup::cCriticalError + FSummary.Reason);
            if (const auto* untrusted = dynamic_cast<const EUntrustedServer*>(&error)) {
                FReporter->ServerNotTrusted(untrusted->Identity());
            }
        } else {
            // Anything but an EMurnoError is a fault of the program, not of the server.
            FSummary.Outcome = TRunOutcome::Failure;
            FSummary.Reason = Texts::Backup::InternalError(error.what(), FResult.LogPath);
            FReporter->WriteLine(FSummary.Reason);
        }
    }
    CleanUp();
}

void TBackupRun::ThrowIfCancelled() const {
    if (FCancel && FCancel->Requested()) {
        throw ECancelled(Texts::Backup::cInterrupted);
    }
}

void TBackupRun::BackupStages() {
    // Read inside the error trap: a damaged settings file or stored password ends the run with
    // a log line instead of taking the thread down.
    FSettings = TRunSettings::Read(TSettingsFile(FdmUtils.AppCfgFile()), FdmUtils);
    const TRunSettings& settings = *FSettings;
    OpenRunLog(settings.FtpUserName);
    // Outside the record too: what the record keeps is as masked as what a person sees.
    FReporter = std::make_shared<TMaskingReporter>(FReporter, TRunSecrets::Of(settings));
    TReporter& reporter = *FReporter;

    reporter.WriteLine(Texts::Backup::cBackupStarts);
    reporter.WriteLine("");
    // Before anything is asked of the host: a run that cannot write its archive must not
    // leave a dump there.
    const std::string archiveDir = TArchivePacker::ArchiveDir(PackJob(settings));
    TArchiveFolder::Check(archiveDir, TmpDir, settings.FtpUserName);
    if (FLock) {
        TArchiveFolder::RemoveStaleTemporaries(archiveDir, reporter);
    }

    // Logged in before the script is asked: a wrong password or a server that cannot be
    // reached ends the run before a dump exists that nobody could remove.
    Ftp = std::make_unique<TFtpClient>();
    Ftp->SetTimeouts(FOptions.FtpReplySeconds, FOptions.FtpDataStallSeconds);
    Ftp->SetAbortCheck([this] { ThrowIfCancelled(); });
    reporter.WriteLine(Texts::Backup::ConnectingTo(settings.FtpAddress));
    TFtpLogin::Connect(*Ftp, SecureSession(*Ftp, settings), settings.FtpUserName,
                       settings.FtpPassword, RetryPolicy(settings), reporter);
    WarnIfClearText();

    if (!settings.BackupScript.empty()) {
        FDumpToken = TRunToken::New();
    }
    const TDumpResult F =
        TDumpRequest(reporter, FOptions.Http, FCancel)
            .DoDatabaseBackup(settings.BackupScript, settings.BackupPassword, FDumpToken);
    FDumpToken.clear();  // answered: the reply names the dump, or there is none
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
    // Said while the walk lists, not after the whole download.
    auto room =
        std::make_shared<TDiskRoom>(TmpDir, TArchivePacker::ArchiveDir(streamJob), reporter);
    FDownload->SetOnListed([room](int64_t listedBytes) { room->Listed(listedBytes); });
    FDownload->SetOnFile([this](const std::string& localPath) {
        FStream->Add(FDownload->StoredPath(localPath),
                     TArchivePacker::RelativeName(localPath, TmpDir));
    });
    ChooseBase(settings);
    FDownload->Run(settings, TmpDir);
    reporter.WriteLine(Texts::Backup::cFilesDownloaded);
    reporter.WriteLine("");

    if (!settings.DbBackupDir.empty() && !FDumpOnHost.empty()) {
        reporter.WriteLine(Texts::Backup::cRemovingDump);
        RemoveDump(settings);
        reporter.WriteLine("Hotovo ...");
        reporter.WriteLine("");
    }
    Ftp->Disconnect();
    reporter.PostSpeed("");
    FProgress.Flush();
    const TProgress downloaded = FProgress.Current();
    FSummary.ReusedFiles = FDownload->ReusedFiles();
    FSummary.ReusedBytes = FDownload->ReusedBytes();
    FSummary.Files = downloaded.FilesDone - FSummary.ReusedFiles;
    FSummary.Bytes = downloaded.BytesDone;
    if (!FPrevious->Full()) {
        reporter.WriteLine(Texts::Backup::ReuseSummary(FSummary.ReusedFiles, FSummary.ReusedBytes,
                                                       FSummary.Files, FSummary.Bytes));
    }
    FProgress.CheckCancel();

    ThrowIfCancelled();
    PackStreamed(settings);
    RecordArchive();
    FResult.UnreadableFolders = FDownload->UnreadableFolders();
    FResult.LeftOutFiles = FDownload->LeftOutFiles();
    FResult.LeftOut = FDownload->LeftOut();
    if (FResult.UnreadableFolders > 0 || FResult.LeftOutFiles > 0) {
        reporter.WriteLine(
            Texts::Backup::BackupIncomplete(FResult.UnreadableFolders, FResult.LeftOutFiles));
    } else {
        TArchiveRetention::RemoveOldArchives(reporter, *FRecord, settings.KeepArchives);
    }
}

std::string TBackupRun::SecureSession(TFtpClient& session, const TRunSettings& settings) {
    if (!FTransport) {
        FTransport = TServerTrust::Transport(settings, FdmUtils.AppCfgDir(), FOptions.FtpCaFile);
    }
    session.SetTransport(FTransport);
    return TServerTrust::EndpointOf(settings).Address;
}

void TBackupRun::WarnIfClearText() {
    if (FTransport->Protocol() == TFtpProtocol::Auto && !FTransport->Encrypted() &&
        !FPlainTextWarned) {
        FPlainTextWarned = true;
        FReporter->WriteLine(Texts::Security::PlainText);
    }
}

TPackJob TBackupRun::PackJob(const TRunSettings& settings) const {
    TPackJob job;
    job.TmpDir = TmpDir;
    job.TargetDir = settings.TargetDir;
    job.AppDataDir = FdmUtils.AppDataDir();
    job.FtpUserName = settings.FtpUserName;
    job.Cancelled = [this] { return FProgress.CancelRequested(); };
    return job;
}

void TBackupRun::PackStreamed(const TRunSettings& settings) {
    TPackJob job = PackJob(settings);
    job.Stamp = FdmUtils.GetFileName(FRegionalSettings);  // taken when packing begins
    // The bytes received also count the listings: the files' own sizes are the total.
    int64_t total = 0;
    for (const std::string& path : LFile) {
        std::error_code missing;  // packing reports a missing file in its own words
        const auto size = std::filesystem::file_size(
            std::filesystem::u8path(FDownload->StoredPath(path)), missing);
        total += missing ? 0 : static_cast<int64_t>(size);
    }
    // Entries copied from the previous archive have no local file; their bytes count too.
    total += FSummary.ReusedBytes;
    FProgress.StartPacking(static_cast<int64_t>(LFile.size()), total);
    const TArchiveStream::TPacked before = FStream->Watch(
        [this](int64_t bytes, bool fileDone) { FProgress.AddDone(fileDone ? 1 : 0, bytes); });
    FProgress.AddDone(before.Files, before.Bytes);
    FResult.ArchivePath = TArchivePacker(*FReporter).Pack(LFile, job, *FStream);
    FStream.reset();
}

void TBackupRun::ChooseBase(const TRunSettings& settings) {
    FRecord.emplace(FdmUtils.AppCfgDir());
    FRecord->Load();
    FSite = TArchiveRecord::SiteKey(settings.FtpAddress, settings.FtpUserName, settings.FtpDir);
    FListedAt = static_cast<std::int64_t>(std::time(nullptr));
    FPrevious.emplace(*FRecord, TPreviousArchive::TChoice{settings.Incremental && !FOptions.Full,
                                                          settings.FullEvery, FSite, FListedAt});
    FFacts.clear();
    FCopies.clear();
    FDownload->SetReuse(
        [this](const std::string& localPath, const TListingEntry& listed) {
            const std::string entry =
                TArchiveStream::EntryName(TArchivePacker::RelativeName(localPath, TmpDir));
            if (listed.Size >= 0) {
                FFacts[entry] = {static_cast<std::uint64_t>(listed.Size), listed.Time,
                                 TPreviousArchive::PrecisionSeconds(listed.Precision)};
            }
            TArchiveStream::TCopySource source;
            if (!FPrevious->Holds(entry, listed, source)) {
                return false;
            }
            FCopies[localPath] = std::move(source);
            return true;
        },
        [this](const std::string& localPath) {
            const auto copy = FCopies.find(localPath);
            FStream->AddCopy(TArchivePacker::RelativeName(localPath, TmpDir), copy->second);
            FCopies.erase(copy);
        });
}

void TBackupRun::RecordArchive() {
    TArchiveRecord::TBase base;
    base.Site = FSite;
    base.Path = FResult.ArchivePath;
    base.ListedAt = FListedAt;
    base.LastFull = FPrevious->LastFull();
    // LFile holds the names in the archive by now; only the files it holds are facts.
    for (const std::string& name : LFile) {
        const auto fact = FFacts.find(TArchiveStream::EntryName(name));
        if (fact != FFacts.end()) {
            base.Facts.insert(*fact);
        }
    }
    FRecord->Archives.push_back({static_cast<std::int64_t>(std::time(nullptr)), base.Path});
    FRecord->Base = std::move(base);
    // Without the record the next run is a full one; the archive itself is whole.
    (void)FRecord->Save();
}

void TBackupRun::OpenRunLog(const std::string& user) {
    auto log =
        std::make_shared<TRunLog>(FReporter, FdmUtils.AppDataDir(), user,
                                  FdmUtils.GetFileName(FRegionalSettings), FRegionalSettings);
    FResult.LogPath = log->Path();
    FRunLog = log;
    FReporter = std::move(log);
}

void TBackupRun::RemoveDump(const TRunSettings& settings) {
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

TRetryPolicy TBackupRun::RetryPolicy(const TRunSettings& settings) const {
    return TRetryPolicy(settings.Retries, FOptions.FtpRetryDelay);
}

void TBackupRun::RemoveDumpLeftOnHost() noexcept {
    namespace T = Texts::Backup;
    const std::string token = FDumpToken;
    FDumpToken.clear();
    if (!FSettings || (FDumpOnHost.empty() && token.empty())) {
        return;
    }
    if (FSettings->DbBackupDir.empty()) {
        if (!token.empty()) {
            FReporter->WriteLine(T::cDumpMayBeLeftSomewhere);
            FResult.DumpLeft = {true, "", ""};
        }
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
        if (name.empty()) {
            RemoveDumpOfRun(session, token);
            return;
        }
        if (TDumpRemoval::Remove(session, settings.DbBackupDir, name, RetryPolicy(settings),
                                 *FReporter) == TDumpRemoval::TOutcome::NotListed) {
            FReporter->WriteLine(T::DumpNotInFolder(name, settings.DbBackupDir));
            return;
        }
        session.Disconnect();
        FReporter->WriteLine(T::DumpRemovedAfterFailure(name, settings.DbBackupDir));
    } catch (const std::exception& error) {
        FReporter->WriteLine(name.empty()
                                 ? T::DumpMayBeLeft(settings.DbBackupDir, error.what())
                                 : T::DumpLeftOnHost(name, settings.DbBackupDir, error.what()));
        FResult.DumpLeft = {true, name, settings.DbBackupDir};
    }
}

// The script was asked but did not answer: whatever it wrote under the run's token goes. A
// script that ignores the token leaves a dump no name tells apart from others.
void TBackupRun::RemoveDumpOfRun(TFtpClient& session, const std::string& token) {
    namespace T = Texts::Backup;
    const std::string& folder = FSettings->DbBackupDir;
    const std::vector<std::string> removed =
        TDumpRemoval::RemoveOfRun(session, folder, token, RetryPolicy(*FSettings), *FReporter);
    session.Disconnect();
    for (const std::string& name : removed) {
        FReporter->WriteLine(T::DumpRemovedAfterFailure(name, folder));
    }
    if (removed.empty()) {
        FReporter->WriteLine(T::DumpMayBeLeft(folder, T::cDumpNotAnswered));
        FResult.DumpLeft = {true, "", folder};
    }
}

void TBackupRun::CreateTmpDir() {
    FReporter->WriteLine("");
    FReporter->WriteLine(Texts::Backup::cCreatingTmpDir);
    FReporter->WriteLine(TmpDir);
    // Leftovers of a run that was killed are thrown away first.
    RemoveTmpDir();
    std::error_code ignored;
    std::filesystem::create_directories(TmpDir, ignored);
    FReporter->WriteLine("");
}

void TBackupRun::RemoveTmpDir() {
    std::error_code ignored;
    std::filesystem::remove_all(FdmUtils.AppDataDir() + "tmp", ignored);
}

void TBackupRun::CleanUp() noexcept {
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

void TBackupRun::ReportEnd() noexcept {
    if (FSummary.Outcome != TRunOutcome::Success && FSummary.Outcome != TRunOutcome::Partial) {
        // What came before the failure still counts.
        const TProgress reached = FProgress.Current();
        if (reached.Phase == TProgressPhase::Download) {
            FSummary.Files = reached.FilesDone;
            FSummary.Bytes = reached.BytesDone;
        }
    }
    FSummary.ArchivePath = FResult.ArchivePath;
    FSummary.DumpLeft = FResult.DumpLeft;
    FSummary.LeftOut = FResult.LeftOut;
    if (!FResult.ArchivePath.empty()) {
        std::error_code unknown;
        const auto size =
            std::filesystem::file_size(std::filesystem::u8path(FResult.ArchivePath), unknown);
        FSummary.ArchiveBytes = unknown ? 0 : static_cast<int64_t>(size);
    }
    FSummary.DurationMs = TProgressMeter::SteadyClock()() - FStartMs;
    if (FRunLog) {
        // A record that failed or holds nothing is never announced as written.
        FResult.LogFailure = FRunLog->Failure();
        if (!FRunLog->Written()) {
            FResult.LogPath.clear();
        }
        FSummary.LogFailure = FResult.LogFailure;
    }
    RecordInHistory();
    try {
        FReporter->RunFinished(FSummary);
    } catch (const std::exception&) {
        // The end of a run is reported by the clean-up, which must not throw.
    }
}

void TBackupRun::RecordInHistory() noexcept {
    TSiteRun run;
    run.Time = std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count();
    switch (FSummary.Outcome) {
        case TRunOutcome::Success:
            run.Result = TSiteResult::Done;
            break;
        case TRunOutcome::Partial:
            run.Result = TSiteResult::Incomplete;
            break;
        case TRunOutcome::Failure:
        case TRunOutcome::Cancelled:
        case TRunOutcome::Incomplete:
            run.Result = TSiteResult::Failed;
            break;
    }
    run.Files = FSummary.Files;
    run.Bytes = FSummary.Bytes;
    run.ArchiveBytes = FSummary.ArchiveBytes;
    run.DurationMs = FSummary.DurationMs;
    run.ArchivePath = FSummary.ArchivePath;
    run.RecordPath = FResult.LogPath;
    run.Reason = FSummary.Reason;
    try {
        TSiteHistory(FdmUtils.AppCfgDir()).Append(run);
    } catch (const std::exception& error) {
        try {
            FReporter->WriteLine(error.what());
        } catch (const std::exception&) {
            // The end of a run is reported by the clean-up, which must not throw.
        }
    }
}
