#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "backup/archive/TZipRecords.h"

struct z_stream_s;

// The bytes of one entry of an archive this program wrote, inflated as they are read, for
// an upload that streams them without unpacking the archive first. Memory does not grow with
// the entry. At the end the length and CRC-32 must be the entry's: data that are not raise
// an EMurnoError (kind LocalFile) instead of ending, so a damaged entry never reaches the
// host as if it were whole.
class TZipEntryReader {
  public:
    TZipEntryReader(const std::string& archivePath, const TZipEntry& entry);
    ~TZipEntryReader();
    TZipEntryReader(const TZipEntryReader&) = delete;
    TZipEntryReader& operator=(const TZipEntryReader&) = delete;

    // Fills up to size bytes of buffer; 0 once the whole entry has been read and checked.
    size_t Read(char* buffer, size_t size);

  private:
    [[noreturn]] void Broken() const;
    // Reads the next block of stored or deflated data; false at their end.
    bool Fill();

    std::string FPath;
    TZipEntry FEntry;
    int FHandle = -1;
    std::uint64_t FAt = 0;    // the next data byte in the file
    std::uint64_t FLeft = 0;  // data bytes not yet read from the file
    std::vector<std::uint8_t> FIn;
    std::size_t FInUsed = 0;
    std::unique_ptr<z_stream_s> FStream;  // deflated entries only
    bool FEnded = false;
    std::uint64_t FSize = 0;
    unsigned long FCrc = 0;
};
