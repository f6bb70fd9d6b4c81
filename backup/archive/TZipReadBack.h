#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "backup/archive/TZipRecords.h"

// What an entry's data gave when they were read back from the archive file right after
// they were written (TZipReadAlong), for the final check to compare with the headers.
struct TZipDataRead {
    std::uint16_t Method = 0;  // how they were read
    std::uint64_t DataStart = 0;
    std::uint64_t Length = 0;  // bytes read from DataStart
    std::uint64_t Size = 0;    // what they inflated to
    std::uint32_t Crc = 0;
    bool Broken = true;  // see TZipDataMeter
};

// Reads a finished archive back the way an independent reader would and compares it with
// what the writer says it wrote: the end record (and the ZIP64 one where present), every
// central directory header, every local header, and every entry's data, inflated with its
// CRC-32 and length checked. Reads in blocks, so memory does not grow with the archive.
// The data of entries read back already while the archive was written are not read again:
// where they were read, how many bytes and what they gave must agree with the headers.
class TZipReadBack {
  public:
    using TCancelled = std::function<bool()>;

    // Raises EMurnoError(ReadBackFailed(shownPath, reason)) at the first difference,
    // ECancelled when cancelled returns true (polled at least once per MiB).
    // dataRead: empty, or one record per entry written.
    static void Verify(const std::string& path, const std::string& shownPath,
                       const std::vector<TZipEntry>& written, const TCancelled& cancelled = {},
                       const std::vector<TZipDataRead>& dataRead = {});
};
