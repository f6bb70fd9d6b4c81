/*
 * Watches the file's parent folder through a nonblocking inotify descriptor for IN_MOVED_TO and
 * counts the events whose name equals the file's name. Each Count call drains whatever events have
 * queued since the last call and adds them to a running total, so the result covers every rename
 * since construction, however often or seldom Count is called.
 */
#include "support/TRenameCounter.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>

TRenameCounter::TRenameCounter(const std::string& path)
    : FFd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
      FName(std::filesystem::path(path).filename().string()) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    // IN_MOVED_TO is reported on the folder that receives the entry, so the folder is watched
    // rather than the file.
    if (FFd < 0 || inotify_add_watch(FFd, folder.c_str(), IN_MOVED_TO) < 0) {
        throw std::runtime_error("inotify failed for " + folder);
    }
}

TRenameCounter::~TRenameCounter() {
    ::close(FFd);
}

int TRenameCounter::Count() {
    alignas(inotify_event) char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(FFd, buffer, sizeof buffer);
        // With IN_NONBLOCK, an empty queue makes read fail at once instead of waiting, which ends
        // the drain and returns the total.
        if (got <= 0) {
            return FCount;
        }
        for (ssize_t at = 0; at < got;) {
            inotify_event event;
            // The fixed header is copied out, and the name follows it as len bytes padded with
            // NULs, so comparing as a C string stops at the first NUL; an event with len 0 carries
            // no name and is skipped.
            std::memcpy(&event, buffer + at, sizeof event);
            const char* name = buffer + at + static_cast<ssize_t>(sizeof event);
            if (event.len > 0 && FName == name) {
                ++FCount;
            }
            at += static_cast<ssize_t>(sizeof event + event.len);
        }
    }
}
