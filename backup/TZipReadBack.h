#pragma once

#include <functional>
#include <string>
#include <vector>

#include "backup/TZipRecords.h"

// Reads a finished archive back the way an independent reader would and compares it with
// what the writer says it wrote: the end record (and the ZIP64 one where present), every
// central directory header, every local header, and every entry's data, inflated with its
// CRC-32 and length checked. Reads in blocks, so memory does not grow with the archive.
class TZipReadBack {
  public:
    using TCancelled = std::function<bool()>;

    // Raises EMurnoError(ReadBackFailed(shownPath, reason)) at the first difference,
    // ECancelled when cancelled returns true (polled at least once per MiB).
    static void Verify(const std::string& path, const std::string& shownPath,
                       const std::vector<TZipEntry>& written, const TCancelled& cancelled = {});
};
