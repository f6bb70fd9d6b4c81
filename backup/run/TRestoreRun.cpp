/*
 * Restores an archive to the host in two calls. Prepare takes the backup lock, reads the settings
 * and the archive's zip directory, logs in, lists the target folder and builds the plan; Execute,
 * which needs Prepare first, runs that plan. Execute uploads the new and different files. When
 * Prepare found a dump and a script, it then loads the dump through the script, first saving the
 * current database unless an earlier load is under way. Execute reports every failure in its
 * result instead of throwing.
 */
#include "backup/run/TRestoreRun.h"

#include <filesystem>
#include <utility>

#include "backup/archive/TArchiveName.h"
#include "backup/archive/TArchivePacker.h"
#include "backup/archive/TArchiveRecord.h"
#include "backup/archive/TZipDirectory.h"
#include "backup/base/ECancelled.h"
#include "backup/base/TMaskingReporter.h"
#include "backup/ftp/TFtpLogin.h"
#include "backup/restore/TDatabaseLoad.h"
#include "backup/restore/TFtpUpload.h"
#include "backup/restore/TRemoteListing.h"
#include "backup/restore/TRestoreScript.h"
#include "backup/run/EDumpFailed.h"
#include "backup/run/TDumpCopy.h"
#include "backup/run/TDumpRemoval.h"
#include "backup/run/TDumpRequest.h"
#include "backup/run/TErrorHint.h"
#include "backup/run/TRunSecrets.h"
#include "backup/run/TRunToken.h"
#include "backup/run/TServerTrust.h"
#include "backup/trust/EUntrustedServer.h"
#include "common/EMurnoError.h"
#include "common/Texts.h"
#include "settings/TSettingsFile.h"

namespace fs = std::filesystem;

namespace {

// An empty folder stays empty, so names appended to it stay relative to the login folder.
std::string WithSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

// The folder part of a name below the web folder ("a/b/" of "a/b/c.php"), and its file.
std::pair<std::string, std::string> Split(const std::string& name) {
    // A name without a slash lies directly in the target folder, so its folder part is empty.
    const size_t slash = name.rfind('/');
    if (slash == std::string::npos) {
        return {"", name};
    }
    return {name.substr(0, slash + 1), name.substr(slash + 1)};
}

// A name that would lead out of the target folder ("../x", "/etc/x", "a//b"): no archive
// this program writes holds one, so an archive that does is not trusted at all.
bool LeadsOutside(const std::string& name) {
    if (name.empty() || name.front() == '/') {
        return true;
    }
    // Example: "a//b" fails at the empty middle segment and "a/./b" at "."; a folder entry "a/"
    // ends in an empty segment at npos and passes.
    size_t start = 0;
    for (;;) {
        const size_t end = name.find('/', start);
        const std::string segment = name.substr(start, end - start);
        if ((segment.empty() && end != std::string::npos) || segment == "." || segment == "..") {
            return true;
        }
        if (end == std::string::npos) {
            return false;
        }
        start = end + 1;
    }
}

}  // namespace

TRestoreRun::TRestoreRun(TdmUtils dmUtils, std::shared_ptr<TReporter> reporter,
                         TRegionalSettings rs, TWorkerOptions options, TCancelPtr cancel)
    : FdmUtils(std::move(dmUtils)),
      FReporter(std::move(reporter)),
      FRegionalSettings(std::move(rs)),
      FOptions(std::move(options)),
      FCancel(std::move(cancel)) {}

TRestoreRun::~TRestoreRun() {
    // FFtp is set only in Connect, so there is a session to close only once Prepare got that far.
    if (FFtp) {
        try {
            FFtp->Disconnect();
        } catch (const std::exception&) {
            // The session is being abandoned; a failed goodbye changes nothing.
        }
    }
}

std::string TRestoreRun::SavedDatabaseName(const std::string& user, const std::string& stamp) {
    return TArchiveName::FileName(user, stamp, "-pred-obnovou.sql");
}

std::string TRestoreRun::ArchiveFolder() const {
    TPackJob job;
    job.TargetDir = FSettings->TargetDir;
    job.AppDataDir = FdmUtils.AppDataDir();
    return TArchivePacker::ArchiveDir(job);
}

std::string TRestoreRun::FindArchive(const std::string& given) const {
    // "latest" is the one special value; any other string is used as the path as it stands, and
    // Prepare's zip read then decides whether it holds an archive.
    if (given != "latest") {
        return given;
    }
    std::string latest = LatestArchive(FdmUtils);
    if (latest.empty()) {
        throw EMurnoError(TErrorKind::Settings, Texts::Restore::cNoArchiveYet);
    }
    return latest;
}

std::string TRestoreRun::LatestArchive(const TdmUtils& dmUtils) {
    TArchiveRecord record(dmUtils.AppCfgDir());
    record.Load();
    // Walked from the last record back to the first, so the last record whose file still exists
    // wins; an error from is_regular_file counts as missing.
    for (auto it = record.Archives.rbegin(); it != record.Archives.rend(); ++it) {
        std::error_code missing;
        if (fs::is_regular_file(fs::u8path(it->Path), missing)) {
            return it->Path;
        }
    }
    return {};
}

TRetryPolicy TRestoreRun::RetryPolicy() const {
    return TRetryPolicy(FSettings->Retries, FOptions.FtpRetryDelay);
}

std::string TRestoreRun::TargetFolder() const {
    // A To given in the request replaces the configured FTP folder; either one gets a trailing
    // slash so that entry names can be appended.
    return WithSlash(FRequest.To.empty() ? FSettings->FtpDir : FRequest.To);
}

std::string TRestoreRun::DumpFileName() const {
    // Needs FPlan.Dump to hold a value, which is the case only when Prepare set FLoadDatabase.
    return Split(*FPlan.Dump).second;
}

void TRestoreRun::ThrowIfCancelled() const {
    if (FCancel && FCancel->Requested()) {
        throw ECancelled(Texts::Restore::cRestoreInterrupted);
    }
}

void TRestoreRun::Connect() {
    const TRunSettings& settings = *FSettings;
    FFtp = std::make_unique<TFtpClient>();
    FFtp->SetTimeouts(FOptions.FtpReplySeconds, FOptions.FtpDataStallSeconds);
    // Lets a cancel request surface as ECancelled from within the client's own operations.
    FFtp->SetAbortCheck([this] { ThrowIfCancelled(); });
    FFtp->SetTransport(TServerTrust::Transport(settings, FdmUtils.AppCfgDir(), FOptions.FtpCaFile));
    FReporter->WriteLine(Texts::Backup::ConnectingTo(settings.FtpAddress));
    TFtpLogin::Connect(*FFtp, TServerTrust::EndpointOf(settings).Address, settings.FtpUserName,
                       settings.FtpPassword, RetryPolicy(), *FReporter);
    FFtp->SetBinary();
}

const TRestorePlan& TRestoreRun::Prepare(const TRestoreRequest& request) {
    namespace T = Texts::Restore;
    FRequest = request;
    // Taken before anything else, so while another backup holds the lock no settings are read and
    // no connection is made.
    FLock = std::make_unique<TBackupLock>(FdmUtils.AppDataDir());
    FSettings = TRunSettings::Read(TSettingsFile(FdmUtils.AppCfgFile()), FdmUtils);
    const TRunSettings& settings = *FSettings;
    // From here on, every logged line passes through the mask of the run's secrets.
    FReporter = std::make_shared<TMaskingReporter>(FReporter, TRunSecrets::Of(settings));

    FArchivePath = FindArchive(request.Archive);
    FEntries = TZipDirectory::Read(FArchivePath);
    // A file that is no zip, or a zip with no entries, ends here as unreadable.
    if (FEntries.empty()) {
        throw EMurnoError(TErrorKind::LocalFile, T::ArchiveUnreadable(FArchivePath));
    }
    FReporter->WriteLine(T::RestoringFrom(FArchivePath));

    std::vector<TRestoreFile> archived;
    for (const auto& [name, entry] : FEntries) {
        // A single name leading outside rejects the whole archive, not just that entry.
        if (LeadsOutside(name)) {
            throw EMurnoError(TErrorKind::LocalFile, T::ArchiveUnreadable(FArchivePath));
        }
        // Only file entries enter the plan.
        if (!entry.IsFolder()) {
            archived.push_back({name, entry.Size, static_cast<std::time_t>(entry.ModTime), 0, -1});
        }
    }
    // With an empty name and localDir this gives the dump folder relative to FtpDir; for example,
    // FtpDir "/www" and DbBackupDir "/www/db" give "db" and the delimiter. It is empty when the
    // dump folder lies outside FtpDir.
    std::string dumpFolder = TDumpCopy::LocalPath(settings.FtpDir, settings.DbBackupDir, "", "");
    if (!dumpFolder.empty() && dumpFolder.back() == '/') {
        dumpFolder.pop_back();
    }

    Connect();
    std::vector<TRestoreFile> hosted;
    // Without files asked for, the host is not listed, so the plan sees no hosted files.
    if (request.Files) {
        FReporter->WriteLine(T::ListingHost(TargetFolder()));
        hosted = TRemoteListing::Files(*FFtp, TargetFolder(), RetryPolicy(), *FReporter);
    }
    FHostModes.clear();
    for (const TRestoreFile& file : hosted) {
        // Only files whose listing gave a mode of zero or more are kept; UploadFiles passes these
        // modes on and uses -1 for the rest.
        if (file.Mode >= 0) {
            FHostModes[file.Name] = file.Mode;
        }
    }
    FPlan = TRestorePlan::Make(archived, hosted, dumpFolder, request.All);
    // The plan is still made so that it can find the dump in the archive; only its file lists are
    // emptied.
    if (!request.Files) {
        FPlan.New.clear();
        FPlan.Different.clear();
        FPlan.Identical.clear();
    }

    FLoadDatabase = false;
    // When files are restored as well, a missing dump or script only logs a line and the files
    // still go up; when only the database is asked for, either one is a Settings error.
    if (request.Database) {
        if (!FPlan.Dump) {
            if (!request.Files) {
                throw EMurnoError(TErrorKind::Settings, T::cNoDumpInArchive);
            }
            FReporter->WriteLine(T::cNoDumpInArchive);
        } else if (settings.BackupScript.empty()) {
            if (!request.Files) {
                throw EMurnoError(TErrorKind::Settings, T::cNoScript);
            }
            FReporter->WriteLine(T::cNoScript);
        } else {
            // An older script is refused here, before anything on the host has changed.
            TRestoreScript(settings.BackupScript, settings.BackupPassword, FOptions.Http, FCancel)
                .MaxExecutionTime();
            FLoadDatabase = true;
        }
    }
    return FPlan;
}

std::vector<std::string> TRestoreRun::PlanLines(bool withNames) const {
    namespace T = Texts::Restore;
    std::vector<std::string> lines = {T::cPlanHeading,
                                      T::PlanNew(FPlan.New.size()),
                                      T::PlanDifferent(FPlan.Different.size()),
                                      T::PlanIdentical(FPlan.Identical.size()),
                                      T::PlanOnlyOnHost(FPlan.OnlyOnHost.size()),
                                      T::PlanDatabase(FLoadDatabase)};
    if (withNames) {
        for (const auto& name : FPlan.New) {
            lines.push_back(T::cPlanNewItem + name);
        }
        for (const auto& name : FPlan.Different) {
            lines.push_back(T::cPlanDifferentItem + name);
        }
        for (const auto& name : FPlan.OnlyOnHost) {
            lines.push_back(T::cPlanOnlyOnHostItem + name);
        }
    }
    return lines;
}

TRestoreResult TRestoreRun::Execute() noexcept {
    namespace T = Texts::Restore;
    // Reset so that nothing from an earlier Execute on this object is carried into the result.
    FResult = {};
    try {
        // The run log wraps the masking reporter, so its lines are masked, and it becomes the
        // reporter for the rest of the run. FRunLog keeps a handle of its own for the checks after
        // the catch.
        auto log =
            std::make_shared<TRunLog>(FReporter, FdmUtils.AppDataDir(), FSettings->FtpUserName,
                                      FdmUtils.GetFileName(FRegionalSettings), FRegionalSettings);
        FResult.LogPath = log->Path();
        FRunLog = log;
        FReporter = std::move(log);
        FReporter->SetRunning(true);
        FReporter->WriteLine(T::cRestoreStarts);
        FReporter->WriteLine(T::RestoringFrom(FArchivePath));
        for (const std::string& line : PlanLines(false)) {
            FReporter->WriteLine(line);
        }
        Steps();
        FResult.Done = true;
        FReporter->WriteLine(T::RestoreDone(FResult.Files, FResult.Bytes));
    } catch (const std::exception& error) {
        // A cancel request outranks the exception's type: whatever the cancel made a call throw is
        // reported as an interruption.
        if (FCancel && FCancel->Requested()) {
            FResult.Cancelled = true;
            FResult.Reason = T::cRestoreInterrupted;
            FReporter->WriteLine(T::cRestoreInterrupted);
        } else if (const auto* dump = dynamic_cast<const EDumpFailed*>(&error)) {
            for (const std::string& line : dump->Lines()) {
                FReporter->WriteLine(line);
            }
            FResult.Reason = dump->what();
        } else if (const auto* failure = dynamic_cast<const EMurnoError*>(&error)) {
            FResult.Reason = TErrorHint::Explained(failure->what(), failure->Kind());
            FReporter->WriteLine(T::cRestoreFailed + FResult.Reason);
            if (const auto* untrusted = dynamic_cast<const EUntrustedServer*>(&error)) {
                FReporter->ServerNotTrusted(untrusted->Identity());
            }
        } else {
            FResult.Reason = Texts::Backup::InternalError(error.what(), FResult.LogPath);
            FReporter->WriteLine(FResult.Reason);
        }
    }
    if (FRunLog) {
        FResult.LogFailure = FRunLog->Failure();
        // LogPath is cleared when the log file was never written, so the result does not point to
        // a file that is not there.
        if (!FRunLog->Written()) {
            FResult.LogPath.clear();
        }
    }
    // Released after every outcome, because the try above catches every std::exception.
    FLock.reset();
    FReporter->SetRunning(false);
    return FResult;
}

void TRestoreRun::Steps() {
    UploadFiles();
    if (FLoadDatabase) {
        RestoreDatabase();
    }
}

void TRestoreRun::UploadFiles() {
    std::vector<TFtpUpload::TFile> files;
    const std::string target = TargetFolder();
    for (const auto* list : {&FPlan.New, &FPlan.Different}) {
        for (const std::string& name : *list) {
            const auto [folder, file] = Split(name);
            const auto mode = FHostModes.find(name);
            // Each upload keeps the mode the host gave that file, or -1 when its listing had none.
            files.push_back({FEntries.at(name), target + folder, file, name,
                             mode == FHostModes.end() ? -1 : mode->second});
        }
    }
    TFtpUpload upload(*FFtp, *FReporter, RetryPolicy(), FSettings->FtpConnections);
    upload.Run(FArchivePath, files);
    // Example: 10 planned files with 2 left out report 8 restored files.
    FResult.Files = files.size() - static_cast<size_t>(upload.LeftOut());
    FResult.Bytes = upload.Bytes();
    FResult.LeftOutFiles = upload.LeftOut();
}

void TRestoreRun::RestoreDatabase() {
    namespace T = Texts::Restore;
    const TRunSettings& settings = *FSettings;
    const std::string name = DumpFileName();
    TRestoreScript script(settings.BackupScript, settings.BackupPassword, FOptions.Http, FCancel);
    long long loaded = 0;
    try {
        // A NotFound from Progress means no earlier load of this dump is known and counts as
        // offset 0; any other error ends the restore.
        loaded = script.Progress(name).Offset;
    } catch (const EMurnoError& error) {
        if (error.Kind() != TErrorKind::NotFound) {
            throw;
        }
    }
    if (loaded > 0) {
        // The database is half loaded: saving it now would keep nothing worth having.
        FReporter->WriteLine(T::cEarlierLoadGoesOn);
    } else {
        SaveDatabase();
    }
    // Checked once the save is done, so a cancel during it stops the run before the dump is
    // uploaded.
    ThrowIfCancelled();
    FReporter->WriteLine(T::cUploadingDump);
    const std::string folder = WithSlash(settings.DbBackupDir);
    TFtpUpload upload(*FFtp, *FReporter, RetryPolicy(), 1);
    upload.Run(FArchivePath, {{FEntries.at(*FPlan.Dump), folder, name, *FPlan.Dump, -1}});
    // Without the dump on the host there is nothing to load, so a left-out dump is an error here,
    // while left-out files are only counted.
    if (upload.LeftOut() > 0) {
        throw EMurnoError(TErrorKind::ServerRefused, T::UploadFailed(*FPlan.Dump, ""));
    }
    TDatabaseLoad::TOptions options;
    options.BudgetSeconds = FOptions.DatabaseStepSeconds;
    options.Retries = settings.Retries;
    options.RetryDelay = FOptions.FtpRetryDelay;
    TDatabaseLoad(script, *FReporter, FCancel, options).Run(name);
}

void TRestoreRun::SaveDatabase() {
    namespace T = Texts::Restore;
    const TRunSettings& settings = *FSettings;
    FReporter->WriteLine(T::cSavingDatabase);
    const TDumpResult dump =
        TDumpRequest(*FReporter, FOptions.Http, FCancel)
            .DoDatabaseBackup(settings.BackupScript, settings.BackupPassword, TRunToken::New());
    if (dump.Kind != TDumpResult::TKind::Dump) {
        return;
    }
    const std::string folder = WithSlash(settings.DbBackupDir);
    const std::string archiveFolder = ArchiveFolder();
    const std::string stamp = FdmUtils.GetFileName(FRegionalSettings);
    std::string path = archiveFolder + SavedDatabaseName(settings.FtpUserName, stamp);
    // If the name is taken, numbers 2, 3 and so on are tried through TArchiveName::Numbered until
    // a path does not exist.
    for (int number = 2; fs::exists(fs::u8path(path)); ++number) {
        path = TArchiveName::Numbered(
            archiveFolder + SavedDatabaseName(settings.FtpUserName, stamp), number);
    }
    try {
        FFtp->ChangeDir(folder);
        FFtp->Get(dump.Name, path);
    } catch (...) {
        std::error_code ignored;
        fs::remove(fs::u8path(path), ignored);
        TDumpRemoval::Remove(*FFtp, folder, dump.Name, RetryPolicy(), *FReporter);
        throw;
    }
    // After a completed download the dump on the host is removed, as the saved copy now lies in
    // the archive folder.
    TDumpRemoval::Remove(*FFtp, folder, dump.Name, RetryPolicy(), *FReporter);
    FResult.SavedDatabase = path;
    FReporter->WriteLine(T::DatabaseSaved(path));
}
