/*
 * Reads a whole file through POSIX calls in 16 KiB chunks, telling "nothing there" (false) apart
 * from "there but unreadable" (an EMurnoError).
 */
#include "settings/TFileContent.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/EMurnoError.h"
#include "common/Texts.h"

bool TFileContent::ReadIfExists(const std::string& path, std::string& content) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // ENOTDIR also counts as missing: the path runs through something that is not a directory.
    if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
        return false;
    }
    struct stat st {};
    bool ok = fd >= 0 && ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    std::string bytes;
    char buffer[16384];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        bytes.append(buffer, static_cast<size_t>(n));
    }
    if (fd >= 0) {
        ::close(fd);
    }
    // The descriptor is already closed before the throw, and content is replaced only on success.
    if (!ok) {
        throw EMurnoError(TErrorKind::LocalFile, Texts::Settings::UnableToOpenFile(path));
    }
    content = std::move(bytes);
    return true;
}
