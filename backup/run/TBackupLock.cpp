/*
 * Takes the data folder's backup lock in the constructor and turns each failed lock result into
 * the matching exception.
 */
#include "backup/run/TBackupLock.h"

#include "backup/run/EBackupRunning.h"
#include "common/Texts.h"

namespace {

constexpr const char* cLockFile = ".murno-backup.lock";

}  // namespace

TBackupLock::TBackupLock(const std::string& appDataDir) {
    // The name is appended directly, so appDataDir must end with its delimiter.
    const std::string path = appDataDir + cLockFile;
    // Busy means another holder has the lock; other failures carry the lock's own error kind and
    // text.
    switch (FLock.TryLock(path)) {
        case TFileLock::TResult::Locked:
            return;
        case TFileLock::TResult::Busy:
            throw EBackupRunning();
        case TFileLock::TResult::OpenFailed:
            throw EMurnoError(FLock.ErrorKind(),
                              Texts::Backup::LockNotCreated(path, FLock.ErrorText()));
        case TFileLock::TResult::LockFailed:
            throw EMurnoError(FLock.ErrorKind(),
                              Texts::Backup::LockNotTaken(path, FLock.ErrorText()));
    }
}
