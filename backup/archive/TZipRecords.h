#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// Sizes, offsets and entry counts from which the large-archive (ZIP64) records are written.
// The defaults are the limits of the classic format; tests lower them to reach the large
// layout without writing gigabytes.
struct TZipLimits {
    std::uint64_t Zip64Size = 0xFFFFFFFFu;
    std::uint64_t Zip64Entries = 0xFFFFu;
};

// The fields of the ZIP format the writer and the read-back share.
namespace ZipFormat {

inline constexpr std::uint32_t cLocalSignature = 0x04034B50;
inline constexpr std::uint32_t cCentralSignature = 0x02014B50;
inline constexpr std::uint32_t cEndSignature = 0x06054B50;
inline constexpr std::uint32_t cZip64EndSignature = 0x06064B50;
inline constexpr std::uint32_t cZip64LocatorSignature = 0x07064B50;
inline constexpr std::uint16_t cZip64ExtraTag = 0x0001;

inline constexpr std::uint16_t cVersionStored = 10;
inline constexpr std::uint16_t cVersionDeflated = 20;
inline constexpr std::uint16_t cVersionZip64 = 45;
inline constexpr std::uint16_t cMethodStored = 0;
inline constexpr std::uint16_t cMethodDeflated = 8;
inline constexpr std::uint16_t cFlagUtf8Name = 1u << 11;
// The archive bit: the attribute word a freshly written file carries where the file
// system has no attribute word of its own.
inline constexpr std::uint32_t cExternalAttributes = 0x20;
// The folder bit, for an entry whose name ends in "/".
inline constexpr std::uint32_t cFolderAttributes = 0x10;
// A symbolic link as "zip -y" writes it: made by Unix, whose mode (lrwxrwxrwx) fills the
// upper half of the attribute word; unzip and Python's zipfile restore it as a link.
inline constexpr std::uint16_t cMadeByUnix = 3u << 8;
inline constexpr std::uint32_t cLinkAttributes = 0120777u << 16;
// The extended timestamp (Info-ZIP "UT"): a flags byte saying that the modification time
// follows, then that time as UTC seconds since 1970; the DOS fields hold local time without
// a zone, so unpacking anywhere gives a file its moment only through this field.
inline constexpr std::uint16_t cExtendedTimeTag = 0x5455;
inline constexpr std::uint16_t cExtendedTimeData = 5;
inline constexpr std::uint8_t cExtendedTimeModified = 1;
inline constexpr std::uint16_t cExtendedTimeSize = cExtendedTimeData + 4;

// Fixed lengths of the records, without their names and extra fields.
inline constexpr std::size_t cLocalHeaderSize = 30;
inline constexpr std::size_t cCentralHeaderSize = 46;
inline constexpr std::size_t cEndRecordSize = 22;
inline constexpr std::size_t cZip64EndSize = 56;
inline constexpr std::size_t cZip64LocatorSize = 20;
// Size of a ZIP64 end record counted from after its size field.
inline constexpr std::uint64_t cZip64EndRemainder = cZip64EndSize - 12;
// A 32-bit or 16-bit field that says "see the ZIP64 record".
inline constexpr std::uint32_t cSee64 = 0xFFFFFFFFu;
inline constexpr std::uint16_t cSee64Count = 0xFFFFu;
// Extra field of a local header with both 64-bit sizes: tag, length, two sizes.
inline constexpr std::uint16_t cZip64LocalExtraData = 16;
inline constexpr std::uint16_t cZip64OffsetData = 8;
inline constexpr std::uint16_t cExtraHeaderSize = 4;

// Where the fields sit, counted from the start of their record.
inline constexpr std::size_t cLocalSharedAt = 4;  // the fields both headers share
inline constexpr std::size_t cLocalNameLengthAt = 26;
inline constexpr std::size_t cLocalExtraLengthAt = 28;
inline constexpr std::size_t cCentralMadeByAt = 4;
inline constexpr std::size_t cCentralSharedAt = 6;
inline constexpr std::size_t cCentralNameLengthAt = 28;
inline constexpr std::size_t cCentralExtraLengthAt = 30;
inline constexpr std::size_t cCentralCommentLengthAt = 32;
inline constexpr std::size_t cCentralDiskAt = 34;
inline constexpr std::size_t cCentralInternalAt = 36;
inline constexpr std::size_t cCentralExternalAt = 38;
inline constexpr std::size_t cCentralOffsetAt = 42;
// Within the shared fields: version, flags, method, time, date, CRC-32, sizes.
inline constexpr std::size_t cSharedFlagsAt = 2;
inline constexpr std::size_t cSharedMethodAt = 4;
inline constexpr std::size_t cSharedTimeAt = 6;
inline constexpr std::size_t cSharedDateAt = 8;
inline constexpr std::size_t cSharedCrcAt = 10;
inline constexpr std::size_t cSharedCompressedSizeAt = 14;
inline constexpr std::size_t cSharedSizeAt = 18;
inline constexpr std::size_t cEndDiskAt = 4;
inline constexpr std::size_t cEndDirectoryDiskAt = 6;
inline constexpr std::size_t cEndEntriesHereAt = 8;
inline constexpr std::size_t cEndEntriesAt = 10;
inline constexpr std::size_t cEndDirectorySizeAt = 12;
inline constexpr std::size_t cEndDirectoryOffsetAt = 16;
inline constexpr std::size_t cEndCommentLengthAt = 20;
inline constexpr std::size_t cLocatorEndOffsetAt = 8;
inline constexpr std::size_t cZip64EndEntriesAt = 32;
inline constexpr std::size_t cZip64EndDirectorySizeAt = 40;
inline constexpr std::size_t cZip64EndDirectoryOffsetAt = 48;

}  // namespace ZipFormat

// One entry as its headers show it.
struct TZipEntry {
    std::string Name;  // "/" between folders
    std::uint64_t Size = 0;
    std::uint16_t DosTime = 0;
    std::uint16_t DosDate = 0;
    std::uint16_t Version = ZipFormat::cVersionDeflated;
    std::uint16_t Flags = 0;
    std::uint16_t Method = ZipFormat::cMethodDeflated;
    std::uint32_t Crc = 0;
    std::uint64_t CompressedSize = 0;
    std::uint64_t Offset = 0;
    bool LocalZip64 = false;   // the local header carries the 64-bit sizes
    std::int64_t ModTime = 0;  // UTC seconds since 1970, for the extended timestamp
    bool Link = false;         // a symbolic link: its data are its target, stored

    // A folder's entry: its name ends in "/", it holds no data.
    bool IsFolder() const { return !Name.empty() && Name.back() == '/'; }
};

// Builds the byte records of the format, little-endian.
class TZipRecords {
  public:
    // Pure ASCII stays unmarked, so older readers see exactly the bytes they always did.
    static std::uint16_t NameFlags(const std::string& name);
    // MS-DOS time and date of a moment in local time, held to the range the format can carry.
    static void DosDateTime(std::time_t t, std::uint16_t& dosTime, std::uint16_t& dosDate);
    // The modification time and the DOS fields of an entry, from one moment.
    static void SetTime(TZipEntry& e, std::time_t t);
    // The extended timestamp's time field: the moment held to what 32 signed bits carry.
    static std::uint32_t ExtendedTime(std::int64_t t);
    // The external attributes of an entry: the folder bit, the archive bit or a link's mode.
    static std::uint32_t ExternalAttributes(const TZipEntry& e);
    // The "version made by" field: the system whose attributes the entry carries.
    static std::uint16_t MadeBy(const TZipEntry& e);
    // Sets method, version, CRC and sizes once an entry's data are written.
    static void Complete(TZipEntry& e, std::uint64_t size, std::uint32_t crc,
                         std::uint64_t compressedSize, const TZipLimits& limits);

    static std::vector<std::uint8_t> LocalHeader(const TZipEntry& e);
    // The central directory headers, then the end record (with the ZIP64 end record and its
    // locator before it where the limits are passed); start: the position of the first one.
    static std::vector<std::uint8_t> CentralDirectory(const std::vector<TZipEntry>& entries,
                                                      std::uint64_t start,
                                                      const TZipLimits& limits);
};
