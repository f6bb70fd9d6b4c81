#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TZipOutput;
struct z_stream_s;

// Sizes, offsets and entry counts from which the large-archive (ZIP64) records are written.
// The defaults are the limits of the classic format; tests lower them to reach the large
// layout without writing gigabytes.
struct TZipLimits {
    std::uint64_t Zip64Size = 0xFFFFFFFFu;
    std::uint64_t Zip64Entries = 0xFFFFu;
};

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
    struct TEntry {
        std::string FileName;
        std::string EntryName;
        std::string ShownName;
        // Filled while writing.
        std::uint64_t Size = 0;
        std::uint16_t DosTime = 0;
        std::uint16_t DosDate = 0;
        std::uint16_t Version = 20;
        std::uint16_t Flags = 0;
        std::uint16_t Method = 8;
        std::uint32_t Crc = 0;
        std::uint64_t CompressedSize = 0;
        std::uint64_t Offset = 0;
        bool LocalZip64 = false;  // the local header carries the 64-bit sizes
    };

    void LookUp(TEntry& e) const;
    // input and deflated are work buffers, allocated once for all entries.
    void WriteEntry(TZipOutput& out, z_stream_s& z, std::vector<std::uint8_t>& input,
                    std::vector<std::uint8_t>& deflated, TEntry& e) const;
    void WriteCentralDirectory(TZipOutput& out) const;

    std::string FArchivePath;
    TZipLimits FLimits;
    std::vector<TEntry> FEntries;
};
