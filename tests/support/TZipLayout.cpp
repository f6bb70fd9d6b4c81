/*
 * Splits an archive's bytes into local headers, central headers and end records, using fixed
 * little-endian offsets. ParseLocals walks the local headers from offset 0 and skips each entry's
 * data by its stored size. Parse then reads the end record from the last 22 bytes, follows a ZIP64
 * locator if one comes just before it, and reads the stated number of central headers from the
 * directory offset. Every read goes through U16, whose bounds check throws when a read would pass
 * the end.
 */
#include "TZipLayout.h"

#include <stdexcept>

namespace {

void Need(const std::string& b, std::uint64_t at, std::uint64_t n) {
    if (at + n > b.size()) {
        throw std::runtime_error("archive too short at " + std::to_string(at));
    }
}

// The 22 bytes from at: version needed, flags, method, time, date, CRC and both sizes.
void ReadEntryFields(const std::string& b, std::uint64_t at, TZipLayout::TEntryFields& f) {
    f.Version = TZipLayout::U16(b, at);
    f.Flags = TZipLayout::U16(b, at + 2);
    f.Method = TZipLayout::U16(b, at + 4);
    f.Time = TZipLayout::U16(b, at + 6);
    f.Date = TZipLayout::U16(b, at + 8);
    f.Crc = TZipLayout::U32(b, at + 10);
    f.CompressedSize = TZipLayout::U32(b, at + 14);
    f.Size = TZipLayout::U32(b, at + 18);
}

// The stored size of an entry's data: from the ZIP64 extra field where the 32-bit field
// says 0xFFFFFFFF.
std::uint64_t DataSize(const TZipLayout::TLocal& l) {
    if (l.CompressedSize != 0xFFFFFFFFu) {
        return l.CompressedSize;
    }
    // The extra field must start with tag 1 and hold at least 20 bytes: 4 bytes of header, 8 for
    // the uncompressed size, then the compressed size at offset 12.
    if (l.Extra.size() < 20 || TZipLayout::U16(l.Extra, 0) != 1) {
        throw std::runtime_error("ZIP64 size without its extra field");
    }
    return TZipLayout::U64(l.Extra, 12);
}

}  // namespace

std::uint16_t TZipLayout::U16(const std::string& b, std::uint64_t at) {
    Need(b, at, 2);
    // Little-endian: the bytes 0x34 then 0x12 give 0x1234.
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      (static_cast<unsigned char>(b[at + 1]) << 8));
}

std::uint32_t TZipLayout::U32(const std::string& b, std::uint64_t at) {
    return U16(b, at) | (static_cast<std::uint32_t>(U16(b, at + 2)) << 16);
}

std::uint64_t TZipLayout::U64(const std::string& b, std::uint64_t at) {
    return U32(b, at) | (static_cast<std::uint64_t>(U32(b, at + 4)) << 32);
}

std::vector<TZipLayout::TLocal> TZipLayout::ParseLocals(const std::string& b) {
    std::vector<TLocal> locals;
    std::uint64_t pos = 0;
    // Stops at the first offset that does not start with the local header signature, such as the
    // central directory. A header that is cut short still throws through Need.
    while (pos + 4 <= b.size() && U32(b, pos) == 0x04034B50) {
        TLocal l;
        l.Offset = pos;
        ReadEntryFields(b, pos + 4, l);
        const std::uint16_t nameLength = U16(b, pos + 26);
        const std::uint16_t extraLength = U16(b, pos + 28);
        Need(b, pos + 30, nameLength + extraLength);
        l.Name = b.substr(pos + 30, nameLength);
        l.Extra = b.substr(pos + 30 + nameLength, extraLength);
        // The fixed part of a local header is 30 bytes, so a 5-byte name and no extra field put
        // the data at pos + 35.
        l.DataOffset = pos + 30 + nameLength + extraLength;
        const std::uint64_t dataSize = DataSize(l);
        Need(b, l.DataOffset, dataSize);
        pos = l.DataOffset + dataSize;
        locals.push_back(l);
    }
    return locals;
}

TZipLayout TZipLayout::Parse(const std::string& b) {
    TZipLayout z;
    z.Locals = ParseLocals(b);
    // This is worked out before the end record is looked for, and it is 0 when no local header was
    // found.
    z.LocalsEnd = z.Locals.empty() ? 0 : z.Locals.back().DataOffset + DataSize(z.Locals.back());
    if (b.size() < 22) {
        throw std::runtime_error("no end record");
    }
    // The end record is found only when it fills the last 22 bytes, so an archive with a comment
    // makes Parse throw.
    const std::uint64_t endAt = b.size() - 22;
    if (U32(b, endAt) != 0x06054B50) {
        throw std::runtime_error("no end record at the end");
    }
    z.End.Disk = U16(b, endAt + 4);
    z.End.CdDisk = U16(b, endAt + 6);
    z.End.EntriesHere = U16(b, endAt + 8);
    z.End.Entries = U16(b, endAt + 10);
    z.End.CdSize = U32(b, endAt + 12);
    z.End.CdOffset = U32(b, endAt + 16);
    z.End.CommentLength = U16(b, endAt + 20);
    z.CdOffset = z.End.CdOffset;
    std::uint64_t entries = z.End.Entries;
    // The ZIP64 locator sits in the 20 bytes just before the end record. When it is there, its
    // entry count and directory offset replace the 16-bit and 32-bit values.
    if (endAt >= 20 && U32(b, endAt - 20) == 0x07064B50) {
        z.HasZip64End = true;
        const std::uint64_t at = U64(b, endAt - 20 + 8);
        if (U32(b, at) != 0x06064B50) {
            throw std::runtime_error("ZIP64 locator points to no ZIP64 end record");
        }
        entries = U64(b, at + 32);
        z.CdOffset = U64(b, at + 48);
    }
    std::uint64_t pos = z.CdOffset;
    for (std::uint64_t i = 0; i < entries; ++i) {
        if (U32(b, pos) != 0x02014B50) {
            throw std::runtime_error("no central header at " + std::to_string(pos));
        }
        TCentral c;
        c.MadeBy = U16(b, pos + 4);
        ReadEntryFields(b, pos + 6, c);
        const std::uint16_t nameLength = U16(b, pos + 28);
        const std::uint16_t extraLength = U16(b, pos + 30);
        c.CommentLength = U16(b, pos + 32);
        c.Disk = U16(b, pos + 34);
        c.Internal = U16(b, pos + 36);
        c.External = U32(b, pos + 38);
        c.Offset = U32(b, pos + 42);
        Need(b, pos + 46, nameLength + extraLength + c.CommentLength);
        c.Name = b.substr(pos + 46, nameLength);
        c.Extra = b.substr(pos + 46 + nameLength, extraLength);
        // Each central header is 46 fixed bytes plus its name, extra field and comment, and their
        // total gives the position of the next header.
        pos += 46 + nameLength + extraLength + c.CommentLength;
        z.Centrals.push_back(c);
    }
    return z;
}
