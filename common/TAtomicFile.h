#pragma once

#include <sys/types.h>
#include <string>

// Rewrites a file so that a reader, a crash or a full disk leaves either the old content or
// the whole new content, never a truncated mix.
class TAtomicFile {
  public:
    // Writes bytes into a temporary file in the target's folder, flushes it to disk and
    // renames it over path. An existing file keeps its permission bits; a new one gets
    // newFileMode. A symbolic link is followed so that the link itself survives. Returns
    // false when any step fails; the old file is then untouched and no temporary file is left.
    static bool Replace(const std::string& path, const std::string& bytes, mode_t newFileMode);
};
