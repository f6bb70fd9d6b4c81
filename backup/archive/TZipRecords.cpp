/*
 * Builds the bytes of the local headers and of the central directory with its end records, and
 * fills in the TZipEntry fields they are built from. TBytes appends little-endian integers, single
 * bytes and raw text to a vector. Every header ends with the same extended timestamp field, and
 * ZIP64 fields appear only where a value reaches the limits passed in TZipLimits, with cSee64
 * written in the 32-bit field whose real value they carry. Complete must run once an entry's size,
 * CRC-32 and compressed size are known and before its final local header is built, because it
 * picks the method and version.
 */
#include "backup/archive/TZipRecords.h"

#include <algorithm>

#include "common/TText.h"

using namespace ZipFormat;

namespace {

// Holds a reference to the vector, which must outlive it; each call returns the builder so fields
// can be chained in header order.
class TBytes {
  public:
    explicit TBytes(std::vector<std::uint8_t>& data) : FData(data) {}
    // Low byte first: 0x1234 appends 0x34 then 0x12.
    TBytes& U16(std::uint16_t v) {
        FData.push_back(static_cast<std::uint8_t>(v));
        FData.push_back(static_cast<std::uint8_t>(v >> 8));
        return *this;
    }
    TBytes& U32(std::uint32_t v) {
        return U16(static_cast<std::uint16_t>(v)).U16(static_cast<std::uint16_t>(v >> 16));
    }
    TBytes& U64(std::uint64_t v) {
        return U32(static_cast<std::uint32_t>(v)).U32(static_cast<std::uint32_t>(v >> 32));
    }
    TBytes& Byte(std::uint8_t v) {
        FData.push_back(v);
        return *this;
    }
    TBytes& Text(const std::string& s) {
        FData.insert(FData.end(), s.begin(), s.end());
        return *this;
    }

  private:
    std::vector<std::uint8_t>& FData;
};

void ExtendedTimeField(TBytes& h, const TZipEntry& e) {
    h.U16(cExtendedTimeTag).U16(cExtendedTimeData);
    h.Byte(cExtendedTimeModified).U32(TZipRecords::ExtendedTime(e.ModTime));
}

// With zip64 set, the 32-bit field gets the sentinel and the real value goes in the ZIP64 extra
// field.
std::uint32_t Field32(std::uint64_t value, bool zip64) {
    return zip64 ? cSee64 : static_cast<std::uint32_t>(value);
}

// Pure ASCII stays unmarked, so older readers see exactly the bytes they always did.
bool IsNonAsciiUtf8(const std::string& s) {
    return !TText::IsAscii(s) && TText::IsUtf8(s);
}

}  // namespace

std::uint16_t TZipRecords::NameFlags(const std::string& name) {
    // Names that are ASCII, or are not valid UTF-8, get no flag.
    return IsNonAsciiUtf8(name) ? cFlagUtf8Name : 0;
}

void TZipRecords::DosDateTime(std::time_t t, std::uint16_t& dosTime, std::uint16_t& dosDate) {
    constexpr int cFirstYear = 1980;
    constexpr int cLastYear = cFirstYear + 127;
    std::tm tm{};
    // DOS fields hold local time, so the same moment gives different fields in different time
    // zones.
    localtime_r(&t, &tm);
    const int year = tm.tm_year + 1900;
    // Years before 1980 cannot be stored and become the earliest DOS date, month 1 and day 1, at
    // time 0.
    if (year < cFirstYear) {
        dosTime = 0;
        dosDate = (1 << 5) | 1;
        return;
    }
    // Years after 2107 become the last value the fields can hold: 23:59:58 on day 31 of month 12
    // of year offset 127.
    if (year > cLastYear) {
        dosTime = static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29);
        dosDate = static_cast<std::uint16_t>((127 << 9) | (12 << 5) | 31);
        return;
    }
    // Seconds are stored halved, so odd seconds round down. Example: 13:45:27 gives (13 << 11) |
    // (45 << 5) | 13 = 28077.
    dosTime = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    dosDate = static_cast<std::uint16_t>(((year - cFirstYear) << 9) | ((tm.tm_mon + 1) << 5) |
                                         tm.tm_mday);
}

void TZipRecords::SetTime(TZipEntry& e, std::time_t t) {
    e.ModTime = static_cast<std::int64_t>(t);
    DosDateTime(t, e.DosTime, e.DosDate);
}

std::uint32_t TZipRecords::ExtendedTime(std::int64_t t) {
    // Clamped to the non-negative 31-bit range, so earlier times become 0 and later ones
    // 0x7FFFFFFF.
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(t, 0, 0x7FFFFFFF));
}

std::uint32_t TZipRecords::ExternalAttributes(const TZipEntry& e) {
    if (e.Link) {
        return cLinkAttributes;
    }
    return e.IsFolder() ? cFolderAttributes : cExternalAttributes;
}

std::uint16_t TZipRecords::MadeBy(const TZipEntry& e) {
    // Links get the cMadeByUnix value combined into the version made by, alongside the link
    // attributes from ExternalAttributes.
    return e.Link ? static_cast<std::uint16_t>(cMadeByUnix | e.Version) : e.Version;
}

void TZipRecords::Complete(TZipEntry& e, std::uint64_t size, std::uint32_t crc,
                           std::uint64_t compressedSize, const TZipLimits& limits) {
    e.Size = size;
    // An empty entry gets CRC 0 whatever crc was passed.
    e.Crc = size > 0 ? crc : 0;
    e.CompressedSize = compressedSize;
    // Links and empty entries are stored; every other entry is deflated.
    const bool deflated = size > 0 && !e.Link;
    e.Method = deflated ? cMethodDeflated : cMethodStored;
    // An entry written with ZIP64 local sizes, or lying at or past the limit, needs the ZIP64
    // version.
    const bool zip64 = e.LocalZip64 || e.Offset >= limits.Zip64Size;
    e.Version = zip64 ? cVersionZip64 : (deflated ? cVersionDeflated : cVersionStored);
}

std::vector<std::uint8_t> TZipRecords::LocalHeader(const TZipEntry& e) {
    std::vector<std::uint8_t> data;
    TBytes h(data);
    // The local ZIP64 field always holds both sizes, and the timestamp follows it.
    const auto extraLength = static_cast<std::uint16_t>(
        (e.LocalZip64 ? cExtraHeaderSize + cZip64LocalExtraData : 0) + cExtendedTimeSize);
    h.U32(cLocalSignature).U16(e.Version).U16(e.Flags).U16(e.Method);
    h.U16(e.DosTime).U16(e.DosDate).U32(e.Crc);
    h.U32(Field32(e.CompressedSize, e.LocalZip64)).U32(Field32(e.Size, e.LocalZip64));
    h.U16(static_cast<std::uint16_t>(e.Name.size())).U16(extraLength);
    h.Text(e.Name);
    if (e.LocalZip64) {
        h.U16(cZip64ExtraTag).U16(cZip64LocalExtraData).U64(e.Size).U64(e.CompressedSize);
    }
    ExtendedTimeField(h, e);
    return data;
}

std::vector<std::uint8_t> TZipRecords::CentralDirectory(const std::vector<TZipEntry>& entries,
                                                        std::uint64_t start,
                                                        const TZipLimits& limits) {
    std::vector<std::uint8_t> data;
    TBytes h(data);
    for (const TZipEntry& e : entries) {
        // Only the central directory can carry the offset, so an offset at or past the limit adds
        // 8 more bytes to its ZIP64 field.
        const bool offset64 = e.Offset >= limits.Zip64Size;
        const auto extraData = static_cast<std::uint16_t>(
            (e.LocalZip64 ? cZip64LocalExtraData : 0) + (offset64 ? cZip64OffsetData : 0));
        const auto extraLength = static_cast<std::uint16_t>(
            (extraData > 0 ? cExtraHeaderSize + extraData : 0) + cExtendedTimeSize);
        h.U32(cCentralSignature).U16(MadeBy(e)).U16(e.Version).U16(e.Flags).U16(e.Method);
        h.U16(e.DosTime).U16(e.DosDate).U32(e.Crc);
        h.U32(Field32(e.CompressedSize, e.LocalZip64)).U32(Field32(e.Size, e.LocalZip64));
        h.U16(static_cast<std::uint16_t>(e.Name.size())).U16(extraLength);
        // Comment length, disk and internal attributes are written as 0, which the read-back check
        // requires.
        h.U16(0).U16(0).U16(0).U32(ExternalAttributes(e)).U32(Field32(e.Offset, offset64));
        h.Text(e.Name);
        // The ZIP64 values follow the order a reader expects: size, compressed size, then offset,
        // each only when its 32-bit field holds the sentinel.
        if (extraData > 0) {
            h.U16(cZip64ExtraTag).U16(extraData);
            if (e.LocalZip64) {
                h.U64(e.Size).U64(e.CompressedSize);
            }
            if (offset64) {
                h.U64(e.Offset);
            }
        }
        ExtendedTimeField(h, e);
    }
    const std::uint64_t size = data.size();
    const std::uint64_t count = entries.size();
    const bool manyEntries = count >= limits.Zip64Entries;
    const bool bigSize = size >= limits.Zip64Size;
    const bool farStart = start >= limits.Zip64Size;
    // The ZIP64 end record and its locator go between the directory and the end record when the
    // count, the directory size or its start reaches a limit.
    if (manyEntries || bigSize || farStart) {
        // The directory starts at start and is size bytes long, so the ZIP64 end record begins
        // right after it.
        const std::uint64_t zip64End = start + size;
        h.U32(cZip64EndSignature).U64(cZip64EndRemainder).U16(cVersionZip64).U16(cVersionZip64);
        h.U32(0).U32(0).U64(count).U64(count).U64(size).U64(start);
        // The locator names disk 0, the ZIP64 end record's position and one disk in all.
        h.U32(cZip64LocatorSignature).U32(0).U64(zip64End).U32(1);
    }
    // Too many entries put cSee64Count in both 16-bit counts, sending readers to the ZIP64 end
    // record for the real count.
    const auto count16 = static_cast<std::uint16_t>(manyEntries ? cSee64Count : count);
    h.U32(cEndSignature).U16(0).U16(0).U16(count16).U16(count16);
    h.U32(Field32(size, bigSize)).U32(Field32(start, farStart)).U16(0);
    return data;
}
