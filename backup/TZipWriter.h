#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "backup/TZipRecords.h"

class TDeflateStream;
class TZipOutput;

// Writes one ZIP archive: a local header and the data of each entry in the order added,
// then the central directory and the end record. Files are deflated (raw, level 6) while
// they are read; empty files are stored. The data go straight into the archive and the
// local header is completed afterwards, so memory use does not depend on file sizes.
class TZipWriter {
  public:
    explicit TZipWriter(std::string archivePath, TZipLimits limits = {});

    // fileName: the file to read; entryName: its name in the archive ("/" between
    // folders); shownName: how error messages name it.
    void Add(const std::string& fileName, const std::string& entryName,
             const std::string& shownName);
    // Called after each entry with the size of the file it packed.
    using TEntryDone = std::function<void(std::uint64_t size)>;

    // Creates the archive (replacing a file of that name) and writes every entry.
    void Write(const TEntryDone& entryDone = {});

  private:
    struct TSource {
        std::string FileName;
        std::string ShownName;
        TZipEntry Entry;
    };

    void LookUp(TSource& s) const;
    void WriteEntry(TZipOutput& out, TDeflateStream& deflater, TSource& s) const;

    std::string FArchivePath;
    TZipLimits FLimits;
    std::vector<TSource> FSources;
};
