#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backup/archive/TZipRecords.h"
#include "backup/base/TCancel.h"
#include "backup/base/TReporter.h"
#include "backup/ftp/TFtpClient.h"
#include "backup/ftp/TRetryPolicy.h"
#include "backup/restore/TRestorePlan.h"
#include "backup/run/TBackupLock.h"
#include "backup/run/TRunLog.h"
#include "backup/run/TWorkerOptions.h"
#include "settings/TRegionalSettings.h"
#include "settings/TRunSettings.h"
#include "settings/TdmUtils.h"

// What a restore is asked to put back.
struct TRestoreRequest {
    std::string Archive;  // a path, or "latest": the newest archive the profile wrote
    std::string To;       // the remote folder of the files; empty: the profile's web folder
    bool Files = true;
    bool Database = true;
    bool All = false;  // every file goes up, whatever the host holds
};

// What a restore came to, for the exit status and the end summary.
struct TRestoreResult {
    bool Done = false;
    bool Cancelled = false;
    int LeftOutFiles = 0;  // files the server refused
    std::size_t Files = 0;
    std::uint64_t Bytes = 0;
    std::string Reason;         // why it failed
    std::string LogPath;        // the run's record; empty when it was not written
    std::string LogFailure;     // why the record could not be written
    std::string SavedDatabase;  // the dump of the database as it was before the load
};

// One restore of an archive onto the site of a profile, in two halves: Prepare takes the
// one-run lock, reads the archive, logs in, lists the host and makes the plan, touching
// nothing; Execute carries the plan out (files, then the database: the database as it is
// is saved next to the archive as "<user>-<stamp>-pred-obnovou.sql", the archive's dump
// goes up into the dump folder and the script loads it in steps) and writes the run's
// record in logs/. Nothing on the host is deleted but the uploads' own temporary names and
// the dumps the run itself put there.
class TRestoreRun {
  public:
    TRestoreRun(TdmUtils dmUtils, std::shared_ptr<TReporter> reporter, TRegionalSettings rs,
                TWorkerOptions options = {}, TCancelPtr cancel = nullptr);
    ~TRestoreRun();
    TRestoreRun(const TRestoreRun&) = delete;
    TRestoreRun& operator=(const TRestoreRun&) = delete;

    // Throws EMurnoError (EBackupRunning while another run holds the data folder); a script
    // too old for a restore is refused here, before anything changes.
    const TRestorePlan& Prepare(const TRestoreRequest& request);
    const std::string& ArchivePath() const { return FArchivePath; }
    // The plan as lines for a person: the counts, then every file that goes up or stays.
    std::vector<std::string> PlanLines(bool withNames) const;
    // Carries out the prepared plan; never throws.
    TRestoreResult Execute() noexcept;

    // The newest archive the profile wrote that is still on disk ("latest"); empty when
    // there is none.
    static std::string LatestArchive(const TdmUtils& dmUtils);
    // The name the database as it was before a restore gets.
    static std::string SavedDatabaseName(const std::string& user, const std::string& stamp);

  private:
    std::string FindArchive(const std::string& given) const;
    std::string ArchiveFolder() const;
    TRetryPolicy RetryPolicy() const;
    void Connect();
    void Steps();
    void UploadFiles();
    void RestoreDatabase();
    void SaveDatabase();
    void ThrowIfCancelled() const;
    std::string TargetFolder() const;
    std::string DumpFileName() const;

    TdmUtils FdmUtils;
    std::shared_ptr<TReporter> FReporter;
    TRegionalSettings FRegionalSettings;
    TWorkerOptions FOptions;
    TCancelPtr FCancel;
    std::unique_ptr<TBackupLock> FLock;
    std::optional<TRunSettings> FSettings;
    TRestoreRequest FRequest;
    std::string FArchivePath;
    std::map<std::string, TZipEntry> FEntries;
    std::map<std::string, int> FHostModes;  // of the host's files, where its listing gives them
    TRestorePlan FPlan;
    bool FLoadDatabase = false;
    std::unique_ptr<TFtpClient> FFtp;
    std::shared_ptr<TRunLog> FRunLog;
    TRestoreResult FResult;
};
