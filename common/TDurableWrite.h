#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

// Fills a freshly created file so that its content is on the disk before anyone relies on
// it: a settings file about to be renamed into place, or a key file that must never be
// found half written. The open-file level under TAtomicFile and TExclusiveFile.
class TDurableWrite {
  public:
    // Writes all size bytes to the open file fd, retrying interrupted and short writes.
    static bool WriteAll(int fd, const char* data, size_t size);
    // Sets the permission bits of the open file fd, writes all bytes, flushes them to disk
    // and closes fd, which is closed in every case. Returns false when any step fails; the
    // caller then removes the file.
    static bool WriteAndClose(int fd, mode_t mode, const std::string& bytes);
    // Makes a rename in folder survive a power cut; a failure here changes nothing for the
    // reader, so it is not reported.
    static void SyncFolder(const std::string& folder);
};
