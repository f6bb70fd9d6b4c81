/*
 * Write, flush and close steps on raw descriptors, each reporting failure as false instead of
 * throwing.
 */
#include "common/TDurableWrite.h"

#include <fcntl.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

bool TDurableWrite::WriteAll(int fd, const char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A write of zero bytes would repeat forever, so it fails like any error other than an
        // interruption.
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool TDurableWrite::WriteAndClose(int fd, mode_t mode, const std::string& bytes) {
    // The && chain stops at the first failing step, but the close below runs in every case.
    const bool ok =
        ::fchmod(fd, mode) == 0 && WriteAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    // A failing close can be the first report of a failed delayed write.
    return (::close(fd) == 0) && ok;
}

void TDurableWrite::SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}
