#include "backup/TFtpThread.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "backup/TArchivePacker.h"
#include "backup/TDumpRequest.h"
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
    return EMurnoError("Nelze spustit vlákno zálohování: " + error.code().message());
}

}  // namespace

TFtpThread::TFtpThread(TdmUtils dmUtils, std::shared_ptr<TReporter> reporter, TRegionalSettings rs,
                       TWorkerOptions options)
    : FdmUtils(std::move(dmUtils)),
      FReporter(std::move(reporter)),
      FRegionalSettings(std::move(rs)),
      FOptions(std::move(options)),
      TmpDir(FdmUtils.AppDataDir() + "tmp" + PathDelimiter()) {}

void TFtpThread::Execute() noexcept {
    LFile.clear();
    FArchivePath.clear();
    FUnreadableFolders = 0;
    FReporter->SetRunning(true);
    try {
        BackupStages();
    } catch (const std::exception& error) {
        FReporter->ToMainThread(std::string("Kritická chyba: ") + error.what());
    }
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

    CreateTmpDir();

    Ftp = std::make_unique<TFtpClient>();
    Ftp->SetTimeouts(FOptions.FtpReplySeconds, FOptions.FtpDataStallSeconds);
    FDownload = std::make_unique<TFtpDownload>(*Ftp, reporter, FRegionalSettings, LFile);
    FDownload->Run(settings, TmpDir);
    reporter.ToMainThread("Soubory staženy");
    reporter.ToMainThread("");

    if (!settings.DbBackupDir.empty() && F.Kind == TDumpResult::TKind::Dump) {
        reporter.ToMainThread("Mažu zálohy DB z FTP");
        Ftp->ChangeDir(settings.DbBackupDir);
        Ftp->Delete(F.Name);
        reporter.ToMainThread("Hotovo ...");
        reporter.ToMainThread("");
    }
    Ftp->Disconnect();
    reporter.PostSpeed("");

    TPackJob job;
    job.TmpDir = TmpDir;
    job.TargetDir = settings.TargetDir;
    job.AppDataDir = FdmUtils.AppDataDir();
    job.FtpUserName = settings.FtpUserName;
    job.Stamp = FdmUtils.GetFileName(FRegionalSettings);  // taken when packing begins
    FArchivePath = TArchivePacker(reporter).Pack(LFile, job);
    FUnreadableFolders = FDownload->UnreadableFolders();
    if (FUnreadableFolders > 0) {
        reporter.ToMainThread(Texts::Backup::BackupIncomplete(FUnreadableFolders));
    }
}

void TFtpThread::CreateTmpDir() {
    FReporter->ToMainThread("");
    FReporter->ToMainThread("Vytvářím dočasný adresář pro uložení stahovaných souborů");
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
    FReporter->SetRunning(false);
}

void TFtpThread::Start(TdmUtils dmUtils, std::shared_ptr<TReporter> reporter, TRegionalSettings rs,
                       TWorkerOptions options) {
    auto lock = std::make_unique<TBackupLock>(dmUtils.AppDataDir());
    auto worker = std::make_unique<TFtpThread>(std::move(dmUtils), std::move(reporter),
                                               std::move(rs), std::move(options));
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

std::string TFtpThread::Run(TdmUtils dmUtils, std::shared_ptr<TReporter> reporter,
                            TRegionalSettings rs, TWorkerOptions options) {
    auto lock = std::make_unique<TBackupLock>(dmUtils.AppDataDir());
    TFtpThread worker(std::move(dmUtils), std::move(reporter), std::move(rs), std::move(options));
    worker.FLock = std::move(lock);
    try {
        TPlatformThread::RunAndWait([&worker] { worker.Execute(); }, cStackSize);
    } catch (const std::system_error& error) {
        throw ThreadError(error);
    }
    return worker.FArchivePath;
}
