#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backup/archive/TArchivePacker.h"
#include "backup/archive/TArchiveRecord.h"
#include "backup/archive/TArchiveStream.h"
#include "backup/base/TCancel.h"
#include "backup/base/TProgressMeter.h"
#include "backup/base/TReporter.h"
#include "backup/ftp/TFtpClient.h"
#include "backup/ftp/TFtpDownload.h"
#include "backup/run/TBackupLock.h"
#include "backup/run/TPreviousArchive.h"
#include "backup/run/TRunLog.h"
#include "backup/run/TRunResult.h"
#include "backup/run/TWorkerOptions.h"
#include "backup/trust/TSecureTransport.h"
#include "settings/TRegionalSettings.h"
#include "settings/TRunSettings.h"
#include "settings/TdmUtils.h"

// One complete backup: FTP login, dump request, temporary folder, FTP download, removal of
// the dump from the host, packing. Every failure becomes one log line and the clean-up always
// runs; a dump that the run made and did not remove is deleted from the host by the clean-up.
// A cancel request (from any thread) ends the run within about two seconds with one log line.
// The worker reaches the outside world only through its reporter.
class TBackupRun {
  public:
    // The folders are copied because the worker may outlive the window that started it.
    // cancel: asked by whoever may stop the run; nullptr: the run cannot be stopped.
    TBackupRun(TdmUtils dmUtils, std::shared_ptr<TReporter> reporter, TRegionalSettings rs,
               TWorkerOptions options = {}, TCancelPtr cancel = nullptr);
    TBackupRun(const TBackupRun&) = delete;
    TBackupRun& operator=(const TBackupRun&) = delete;

    // The whole run on the calling thread; never throws.
    void Execute() noexcept;
    // The archive written by the last Execute; empty when the run wrote none.
    const std::string& ArchivePath() const { return FResult.ArchivePath; }
    const TRunResult& Result() const { return FResult; }

    // The one-backup lock, held until the clean-up ends the run.
    void HoldLock(std::unique_ptr<TBackupLock> lock) { FLock = std::move(lock); }

    // The longest the clean-up may spend removing a dump from the host.
    static constexpr int cDumpCleanupSeconds = 15;

  private:
    void BackupStages();
    void ThrowIfCancelled() const;
    void RemoveDump(const TRunSettings& settings);
    // The back-off and attempts of every retried operation of the run.
    TRetryPolicy RetryPolicy(const TRunSettings& settings) const;
    void RemoveDumpLeftOnHost() noexcept;
    void RemoveDumpOfRun(TFtpClient& session, const std::string& token);
    // Hands a session the run's transport (the protocol of the settings, the server's
    // identity checked); returns the address to log in to.
    std::string SecureSession(TFtpClient& session, const TRunSettings& settings);
    // After the login: one log line when auto came to clear text.
    void WarnIfClearText();
    void OpenRunLog(const std::string& user);
    // Where and how the archive is written; the stamp is set when packing begins.
    TPackJob PackJob(const TRunSettings& settings) const;
    // Finishes the archive whose files went in while they downloaded.
    void PackStreamed(const TRunSettings& settings);
    // The previous archive of the site, and the walk asking it for each listed file.
    void ChooseBase(const TRunSettings& settings);
    // After the archive has been checked: it becomes the newest the profile knows.
    void RecordArchive();
    void CreateTmpDir();
    void RemoveTmpDir();
    void CleanUp() noexcept;
    // The summary of the run that ends, handed to the reporter.
    void ReportEnd() noexcept;
    // The run's line in the history of its site (its settings folder).
    void RecordInHistory() noexcept;

    TdmUtils FdmUtils;
    std::shared_ptr<TReporter> FReporter;
    TRegionalSettings FRegionalSettings;
    TWorkerOptions FOptions;
    TCancelPtr FCancel;
    std::unique_ptr<TBackupLock> FLock;  // held until the clean-up
    TProgressMeter FProgress;
    TRunSummary FSummary;
    int64_t FStartMs = 0;

    std::shared_ptr<TSecureTransport> FTransport;  // of the run's server, for every session
    bool FPlainTextWarned = false;
    std::unique_ptr<TFtpClient> Ftp;
    // Keeps its progress handlers on Ftp while it lives: the speed display follows the
    // session to its end, including the removal of the dump.
    std::unique_ptr<TFtpDownload> FDownload;
    std::vector<std::string> LFile;
    // Takes the files of LFile as they arrive (from the start of the download to the end
    // of packing); gone with its temporary file when the run ends any other way.
    std::unique_ptr<TArchiveStream> FStream;
    std::string TmpDir;
    TRunResult FResult;
    std::shared_ptr<TRunLog> FRunLog;       // the record of the run, when one was opened
    std::optional<TRunSettings> FSettings;  // read at the start of the run
    std::optional<TArchiveRecord> FRecord;
    std::optional<TPreviousArchive> FPrevious;
    std::string FSite;
    std::int64_t FListedAt = 0;
    // The listing's facts of every file by entry name, for the record.
    std::map<std::string, TArchiveRecord::TFact> FFacts;
    // Entries to copy from the previous archive, by local path, until handed to the stream.
    std::map<std::string, TArchiveStream::TCopySource> FCopies;
    // The dump this run made on the host and has not removed; empty when there is none.
    std::string FDumpOnHost;
    // The token of a dump request that has no answer yet: the script may have made a dump
    // whose name only the token tells.
    std::string FDumpToken;
};
