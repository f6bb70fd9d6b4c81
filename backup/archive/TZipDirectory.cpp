/*
 * Reads back archives this program wrote. Read finds the end record in the last bytes of the file
 * and follows it, or its Zip64 records, to the central directory. It parses every entry with
 * ReadEntry and rejects the whole archive at the first record that does not match. DataIntact
 * checks one such entry by reading its local header and feeding its data to a TZipDataMeter. All
 * reads are preads on a descriptor that THandle closes on return.
 */
#include "backup/archive/TZipDirectory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "backup/archive/TZipDataMeter.h"

using namespace ZipFormat;

namespace {

// The bytes of a file at an offset; an empty vector when they are not all there.
std::vector<std::uint8_t> ReadAt(int fd, std::uint64_t at, std::uint64_t size) {
    // pread may return fewer bytes than asked, so it is called until the span is full; end of file
    // or an error gives an empty vector, as does a size of zero.
    std::vector<std::uint8_t> data(size);
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t n =
            ::pread(fd, data.data() + filled, size - filled, static_cast<off_t>(at + filled));
        if (n <= 0) {
            return {};
        }
        filled += static_cast<std::size_t>(n);
    }
    return data;
}

class TReader {
  public:
    explicit TReader(const std::vector<std::uint8_t>& data) : FData(data) {}
    bool Has(std::uint64_t at, std::uint64_t n) const {
        // Written so that at + n cannot overflow: at is tested against the size first, then n
        // against the room left.
        return at <= FData.size() && n <= FData.size() - at;
    }
    // Little-endian, as ZIP stores numbers; there is no bounds check, so callers test Has first.
    std::uint16_t U16(std::uint64_t at) const {
        return static_cast<std::uint16_t>(FData[at] | FData[at + 1] << 8);
    }
    std::uint32_t U32(std::uint64_t at) const {
        return U16(at) | static_cast<std::uint32_t>(U16(at + 2)) << 16;
    }
    std::uint64_t U64(std::uint64_t at) const {
        return U32(at) | static_cast<std::uint64_t>(U32(at + 4)) << 32;
    }
    std::string Text(std::uint64_t at, std::uint64_t n) const {
        return {reinterpret_cast<const char*>(FData.data() + at), static_cast<std::size_t>(n)};
    }

  private:
    const std::vector<std::uint8_t>& FData;
};

class THandle {
  public:
    explicit THandle(const std::string& path) : FFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~THandle() {
        if (FFd >= 0) {
            ::close(FFd);
        }
    }
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;
    int Get() const { return FFd; }

  private:
    int FFd;
};

// Reads the entry at `at` of the directory; false when it is not one this program writes.
bool ReadEntry(const TReader& r, std::uint64_t& at, TZipEntry& e) {
    if (!r.Has(at, cCentralHeaderSize) || r.U32(at) != cCentralSignature) {
        return false;
    }
    const std::uint64_t shared = at + cCentralSharedAt;
    e.Version = r.U16(shared);
    e.Flags = r.U16(shared + cSharedFlagsAt);
    e.Method = r.U16(shared + cSharedMethodAt);
    e.DosTime = r.U16(shared + cSharedTimeAt);
    e.DosDate = r.U16(shared + cSharedDateAt);
    e.Crc = r.U32(shared + cSharedCrcAt);
    e.CompressedSize = r.U32(shared + cSharedCompressedSizeAt);
    e.Size = r.U32(shared + cSharedSizeAt);
    e.Offset = r.U32(at + cCentralOffsetAt);
    const std::uint16_t nameLength = r.U16(at + cCentralNameLengthAt);
    const std::uint16_t extraLength = r.U16(at + cCentralExtraLengthAt);
    const std::uint16_t commentLength = r.U16(at + cCentralCommentLengthAt);
    // The name is followed by the extra fields and then the comment; all three must lie inside the
    // directory.
    std::uint64_t extra = at + cCentralHeaderSize + nameLength;
    const std::uint64_t end = extra + extraLength + commentLength;
    if (!r.Has(at, end - at)) {
        return false;
    }
    e.Name = r.Text(at + cCentralHeaderSize, nameLength);
    const std::uint64_t extraEnd = extra + extraLength;
    bool timed = false;
    while (extra + cExtraHeaderSize <= extraEnd) {
        const std::uint16_t tag = r.U16(extra);
        const std::uint16_t length = r.U16(extra + 2);
        std::uint64_t field = extra + cExtraHeaderSize;
        const std::uint64_t fieldEnd = field + length;
        if (fieldEnd > extraEnd) {
            return false;
        }
        if (tag == cZip64ExtraTag) {
            // The Zip64 field holds the 64-bit size and compressed size together only when the
            // 32-bit size is saturated, followed by the offset when that is saturated too.
            if (e.Size == cSee64 && field + 16 <= fieldEnd) {
                e.Size = r.U64(field);
                e.CompressedSize = r.U64(field + 8);
                e.LocalZip64 = true;
                field += 16;
            }
            if (e.Offset == cSee64 && field + 8 <= fieldEnd) {
                e.Offset = r.U64(field);
            }
        } else if (tag == cExtendedTimeTag && length == cExtendedTimeData &&
                   (r.Text(field, 1)[0] & cExtendedTimeModified) != 0) {
            e.ModTime = r.U32(field + 1);
            timed = true;
        }
        extra = fieldEnd;
    }
    at = end;
    // An entry is accepted only if it carried an extended modification time, its extra fields end
    // exactly at the end of the extra area, and no saturated size or offset was left without its
    // Zip64 value.
    return timed && extra == extraEnd && e.Size != cSee64 && e.Offset != cSee64;
}

}  // namespace

std::map<std::string, TZipEntry> TZipDirectory::Read(const std::string& archivePath) {
    const THandle file(archivePath);
    struct stat st {};
    // Only a regular file is read; a folder of that name gives no entries.
    if (file.Get() < 0 || ::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return {};
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size < cEndRecordSize) {
        return {};
    }
    // The writer leaves no comment: the end record is the last 22 bytes.
    const std::vector<std::uint8_t> endData =
        ReadAt(file.Get(), size - cEndRecordSize, cEndRecordSize);
    const TReader end(endData);
    if (endData.empty() || end.U32(0) != cEndSignature) {
        return {};
    }
    std::uint64_t entries = end.U16(cEndEntriesAt);
    std::uint64_t cdSize = end.U32(cEndDirectorySizeAt);
    std::uint64_t cdOffset = end.U32(cEndDirectoryOffsetAt);
    if (entries == cSee64Count || cdSize == cSee64 || cdOffset == cSee64) {
        // The Zip64 end record and its locator must sit directly in front of the end record, each
        // at its fixed size.
        const std::uint64_t tail = cZip64EndSize + cZip64LocatorSize;
        if (size < cEndRecordSize + tail) {
            return {};
        }
        const std::vector<std::uint8_t> data =
            ReadAt(file.Get(), size - cEndRecordSize - tail, tail);
        const TReader z(data);
        if (data.empty() || z.U32(0) != cZip64EndSignature ||
            z.U32(cZip64EndSize) != cZip64LocatorSignature) {
            return {};
        }
        entries = z.U64(cZip64EndEntriesAt);
        cdSize = z.U64(cZip64EndDirectorySizeAt);
        cdOffset = z.U64(cZip64EndDirectoryOffsetAt);
    }
    // The directory must lie within the file; a 1000-byte file with cdOffset 900 allows a cdSize
    // of at most 100.
    if (cdOffset > size || cdSize > size - cdOffset) {
        return {};
    }
    // A failed read is not tested here. The empty vector makes ReadEntry fail, or, with zero
    // entries, the size check below.
    const std::vector<std::uint8_t> directory = ReadAt(file.Get(), cdOffset, cdSize);
    const TReader r(directory);
    std::map<std::string, TZipEntry> found;
    std::uint64_t at = 0;
    for (std::uint64_t i = 0; i < entries; ++i) {
        TZipEntry e;
        // Each entry's compressed bytes must end no later than the directory begins: with cdOffset
        // 1000, Offset 900 and CompressedSize 150, 150 > 100 rejects the archive.
        if (!ReadEntry(r, at, e) || e.Offset >= cdOffset ||
            e.CompressedSize > cdOffset - e.Offset) {
            return {};
        }
        // A name that occurs twice keeps the later entry.
        found[e.Name] = e;
    }
    // Bytes left in the directory after the counted entries reject the archive too.
    if (at != cdSize) {
        return {};
    }
    return found;
}

bool TZipDirectory::DataIntact(const std::string& archivePath, const TZipEntry& entry) {
    const THandle file(archivePath);
    if (file.Get() < 0) {
        return false;
    }
    // Only the local header's signature and method are compared with the entry. Its own name and
    // extra lengths locate the data, since they may differ from the central record's.
    const std::vector<std::uint8_t> headerData = ReadAt(file.Get(), entry.Offset, cLocalHeaderSize);
    const TReader header(headerData);
    if (headerData.empty() || header.U32(0) != cLocalSignature ||
        header.U16(cLocalSharedAt + cSharedMethodAt) != entry.Method) {
        return false;
    }
    std::uint64_t at = entry.Offset + cLocalHeaderSize + header.U16(cLocalNameLengthAt) +
                       header.U16(cLocalExtraLengthAt);
    constexpr std::uint64_t cBlock = 1024 * 1024;
    TZipDataMeter meter(entry.Method);
    // Data are read in 1 MiB blocks, so memory stays fixed, and a short read fails the check. With
    // CompressedSize 0 nothing is fed, which passes only for a stored entry of size 0 whose CRC is
    // that of no bytes.
    for (std::uint64_t left = entry.CompressedSize; left > 0;) {
        const std::uint64_t n = std::min(left, cBlock);
        const std::vector<std::uint8_t> data = ReadAt(file.Get(), at, n);
        if (data.empty()) {
            return false;
        }
        meter.Feed(data);
        at += n;
        left -= n;
    }
    return !meter.Broken() && meter.Size() == entry.Size && meter.Crc() == entry.Crc;
}
