/*
 * Takes the data folder's backup lock in the constructor. The lock file's path is appDataDir
 * joined directly to a fixed name, so appDataDir must end with a delimiter. A held lock throws
 * EBackupRunning; an open or lock failure throws EMurnoError.
 */
#include "backup/TBackupLock.h"

#include "backup/EBackupRunning.h"

namespace {

constexpr const char* cLockFile = ".murno-backup.lock";

}  // namespace

TBackupLock::TBackupLock(const std::string& appDataDir) {
    const std::string path = appDataDir + cLockFile;
    switch (FLock.TryLock(path)) {
        case TFileLock::TResult::Locked:
            return;
        case TFileLock::TResult::Busy:
            throw EBackupRunning();
        case TFileLock::TResult::OpenFailed:
            throw EMurnoError("Nelze vytvořit zámek zálohování \"" + path +
                              "\": " + FLock.ErrorText());
        case TFileLock::TResult::LockFailed:
            throw EMurnoError("Nelze zamknout zámek zálohování \"" + path +
                              "\": " + FLock.ErrorText());
    }
}
