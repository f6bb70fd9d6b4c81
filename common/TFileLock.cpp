#include "common/TFileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "common/TErrnoKind.h"

TFileLock::~TFileLock() {
    // Closing the only descriptor releases the lock.
    if (FHandle >= 0) {
        ::close(FHandle);
    }
}

TFileLock::TResult TFileLock::TryLock(const std::string& path) {
    if (FHandle >= 0) {
        ::close(FHandle);
        FHandle = -1;
    }
    const int handle = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (handle < 0) {
        FErrorText = std::generic_category().message(errno);
        FErrorKind = TErrnoKind::Of(errno);
        return TResult::OpenFailed;
    }
    // flock, not fcntl: fcntl locks do not conflict inside one process and vanish when any
    // descriptor of the file is closed.
    if (::flock(handle, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(handle);
        if (error == EWOULDBLOCK) {
            return TResult::Busy;
        }
        FErrorText = std::generic_category().message(error);
        FErrorKind = TErrnoKind::Of(error);
        return TResult::LockFailed;
    }
    FHandle = handle;
    return TResult::Locked;
}
