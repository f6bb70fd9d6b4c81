#include "common/TFolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

TFolderLock::TFolderLock(const std::string& folder) {
    const int handle = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0) {
        return;
    }
    // flock, not fcntl: fcntl locks do not conflict inside one process.
    int locked = 0;
    do {
        locked = ::flock(handle, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        ::close(handle);
        return;
    }
    FHandle = handle;
}

TFolderLock::~TFolderLock() {
    // Closing the only descriptor releases the lock.
    if (FHandle >= 0) {
        ::close(FHandle);
    }
}
