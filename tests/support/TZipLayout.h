#pragma once

#include <cstdint>
#include <string>
#include <vector>

// An archive taken apart field by field, without any ZIP library, so tests can check the
// bytes a writer produced. Parse() throws std::runtime_error on anything malformed.
struct TZipLayout {
    // The fields a local header and its central header share, stored in this order in both.
    struct TEntryFields {
        std::uint16_t Version = 0, Flags = 0, Method = 0, Time = 0, Date = 0;
        std::uint32_t Crc = 0, CompressedSize = 0, Size = 0;
    };
    struct TLocal : TEntryFields {
        std::uint64_t Offset = 0;
        std::string Name;
        std::string Extra;
        std::uint64_t DataOffset = 0;
    };
    struct TCentral : TEntryFields {
        std::uint16_t MadeBy = 0;
        std::uint16_t CommentLength = 0, Disk = 0, Internal = 0;
        std::uint32_t External = 0, Offset = 0;
        std::string Name;
        std::string Extra;
    };
    struct TEnd {
        std::uint16_t Disk = 0, CdDisk = 0, EntriesHere = 0, Entries = 0, CommentLength = 0;
        std::uint32_t CdSize = 0, CdOffset = 0;
    };

    std::vector<TLocal> Locals;  // read one after another from offset 0
    std::vector<TCentral> Centrals;
    TEnd End;
    bool HasZip64End = false;
    std::uint64_t LocalsEnd = 0;  // the first byte after the local part
    std::uint64_t CdOffset = 0;   // from the ZIP64 end record where there is one

    // Local headers are followed one after another by their own sizes (the 64-bit ones of
    // their extra field where the 32-bit fields say 0xFFFFFFFF).
    static TZipLayout Parse(const std::string& bytes);
    // Only the local part: for archives broken off before their central directory.
    static std::vector<TLocal> ParseLocals(const std::string& bytes);

    static std::uint16_t U16(const std::string& b, std::uint64_t at);
    static std::uint32_t U32(const std::string& b, std::uint64_t at);
    static std::uint64_t U64(const std::string& b, std::uint64_t at);
};
