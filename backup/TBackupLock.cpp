#include "backup/TBackupLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>
#include <system_error>

#include "backup/EBackupRunning.h"

namespace {

constexpr const char* cLockFile = ".murno-backup.lock";

std::string ErrorText(int error) {
    return std::generic_category().message(error);
}

}  // namespace

TBackupLock::TBackupLock(const std::string& appDataDir) {
    const std::string path = appDataDir + cLockFile;
    FHandle = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (FHandle < 0) {
        const int error = errno;
        throw EMurnoError("Nelze vytvořit zámek zálohování \"" + path + "\": " + ErrorText(error));
    }
    // flock, not fcntl: fcntl locks do not conflict inside one process and vanish when any
    // descriptor of the file is closed.
    if (flock(FHandle, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        close(FHandle);
        if (error == EWOULDBLOCK) {
            throw EBackupRunning();
        }
        throw EMurnoError("Nelze zamknout zámek zálohování \"" + path + "\": " + ErrorText(error));
    }
}

TBackupLock::~TBackupLock() {
    // Closing the only descriptor releases the lock; the file stays for the next run.
    close(FHandle);
}
