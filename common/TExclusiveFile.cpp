/*
 * Wraps one descriptor created with O_EXCL. Create opens it and Write appends through
 * TDurableWrite. It ends with Close, with Discard, which also removes it, or with Release, which
 * hands it away. A failure keeps errno's text and kind.
 */
#include "common/TExclusiveFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "common/TDurableWrite.h"
#include "common/TErrnoKind.h"

TExclusiveFile::~TExclusiveFile() {
    if (FHandle >= 0) {
        ::close(FHandle);
    }
}

TExclusiveFile::TResult TExclusiveFile::Create(const std::string& path, unsigned mode) {
    FHandle =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    if (FHandle < 0) {
        // An existing file is an expected answer, so no reason is stored.
        if (errno == EEXIST) {
            return TResult::Exists;
        }
        RememberError();
        return TResult::Failed;
    }
    // The path is kept only once this object made the file, so Discard never removes a file it did
    // not create.
    FPath = path;
    return TResult::Created;
}

bool TExclusiveFile::Write(const char* data, size_t size) {
    if (!TDurableWrite::WriteAll(FHandle, data, size)) {
        RememberError();
        return false;
    }
    return true;
}

bool TExclusiveFile::Close() {
    const int handle = FHandle;
    // The handle is cleared before closing, so the destructor cannot close it again, even after a
    // failed close.
    FHandle = -1;
    if (::close(handle) != 0) {
        RememberError();
        return false;
    }
    return true;
}

void TExclusiveFile::Discard() {
    if (FHandle >= 0) {
        ::close(FHandle);
        FHandle = -1;
    }
    if (!FPath.empty()) {
        ::unlink(FPath.c_str());
    }
}

void TExclusiveFile::RememberError() {
    FErrorText = std::generic_category().message(errno);
    FErrorKind = TErrnoKind::Of(errno);
}

int TExclusiveFile::Release() {
    const int handle = FHandle;
    FHandle = -1;
    // Clearing the path keeps a later Discard from removing the file the caller now writes.
    FPath.clear();
    return handle;
}
