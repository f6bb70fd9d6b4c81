#pragma once

#include <map>
#include <string>

#include "backup/archive/TZipRecords.h"

// The entries of an archive this program wrote, read from its central directory, by name.
// An archive that is missing, not a ZIP, or whose directory does not read as one written
// here (its records, extra fields and offsets) gives no entries: nothing of it is trusted.
class TZipDirectory {
  public:
    static std::map<std::string, TZipEntry> Read(const std::string& archivePath);
    // Whether an entry's local header and data in the archive are what the entry says: the
    // data inflate whole to its size and CRC-32.
    static bool DataIntact(const std::string& archivePath, const TZipEntry& entry);
};
