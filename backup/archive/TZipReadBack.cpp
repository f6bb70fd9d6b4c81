/*
 * Checks a written archive by parsing it afresh and comparing each record with the TZipEntry list
 * the writer kept. TVerification reads the end records to find the central directory, then walks
 * the central headers in the order of that list. For each entry it checks the local header and the
 * data, which must end exactly where the next entry or the directory begins. Parsing goes through
 * TArchiveFile, a positioned reader over one window of at most 1 MiB; two of them let the
 * directory and the entries each be read forward without evicting each other's window. Structural
 * differences raise TFailed with a reason, which Verify turns into one EMurnoError naming the
 * archive, while read failures and cancellation pass through as they are.
 */
#include "backup/archive/TZipReadBack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "backup/archive/TZipDataMeter.h"
#include "backup/base/ECancelled.h"
#include "common/EMurnoError.h"
#include "common/Texts.h"

using namespace ZipFormat;

namespace {

constexpr std::size_t cBlock = 1024 * 1024;

// Thrown at the first difference and caught only in Verify, where its reason is wrapped together
// with the shown path.
struct TFailed {
    std::string Reason;
};

// Positioned reads through one block-sized window.
class TArchiveFile {
  public:
    explicit TArchiveFile(const std::string& path)
        : FHandle(::open(std::filesystem::u8path(path).c_str(), O_RDONLY | O_CLOEXEC)) {
        struct stat st {};
        if (FHandle < 0 || ::fstat(FHandle, &st) != 0) {
            throw EMurnoError(TErrorKind::LocalFile, Texts::Packing::cReadError);
        }
        // The size is taken once at open, and every range check in Bytes is made against it.
        FSize = static_cast<std::uint64_t>(st.st_size);
    }
    ~TArchiveFile() {
        if (FHandle >= 0) {
            ::close(FHandle);
        }
    }
    TArchiveFile(const TArchiveFile&) = delete;
    TArchiveFile& operator=(const TArchiveFile&) = delete;

    std::uint64_t Size() const { return FSize; }

    // The bytes [at, at + n), n at most one block; past the end is a broken archive.
    const std::uint8_t* Bytes(std::uint64_t at, std::size_t n) {
        // A header or length pointing past the file ends the check with the missing end record
        // reason; the subtraction avoids overflow for large at.
        if (at > FSize || n > FSize - at) {
            throw TFailed{Texts::Packing::cNoEndRecord};
        }
        // A reload moves the window to start at at, so a run of forward reads of small fields
        // costs one pread per block.
        if (at < FStart || at + n > FStart + FData.size()) {
            FStart = at;
            FData.resize(static_cast<std::size_t>(std::min<std::uint64_t>(cBlock, FSize - at)));
            std::size_t filled = 0;
            while (filled < FData.size()) {
                const ssize_t r = ::pread(FHandle, FData.data() + filled, FData.size() - filled,
                                          static_cast<off_t>(at + filled));
                if (r < 0 && errno == EINTR) {
                    continue;
                }
                // Zero means the file ended before the size fstat reported.
                if (r <= 0) {
                    throw EMurnoError(TErrorKind::LocalFile, Texts::Packing::cReadError);
                }
                filled += static_cast<std::size_t>(r);
            }
        }
        // The pointer stays valid only until a later call moves the window.
        return FData.data() + (at - FStart);
    }
    std::uint16_t U16(std::uint64_t at) {
        const std::uint8_t* b = Bytes(at, 2);
        // Little-endian: the bytes 0x34 0x12 give 0x1234.
        return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
    }
    std::uint32_t U32(std::uint64_t at) {
        // Built from two reads of half the width, each of which may move the window on its own.
        return U16(at) | (static_cast<std::uint32_t>(U16(at + 2)) << 16);
    }
    std::uint64_t U64(std::uint64_t at) {
        return U32(at) | (static_cast<std::uint64_t>(U32(at + 4)) << 32);
    }
    std::string Text(std::uint64_t at, std::size_t n) {
        const auto* b = reinterpret_cast<const char*>(Bytes(at, n));
        return std::string(b, n);
    }

  private:
    int FHandle;
    std::uint64_t FSize = 0;
    std::uint64_t FStart = 0;
    std::vector<std::uint8_t> FData;
};

void Expect(bool condition, const std::string& reason) {
    if (!condition) {
        throw TFailed{reason};
    }
}

class TVerification {
  public:
    // The directory and the entries are read through windows of their own, so that each
    // is read in order once.
    TVerification(const std::string& path, const std::vector<TZipEntry>& written,
                  const TZipReadBack::TCancelled& cancelled,
                  const std::vector<TZipDataRead>& dataRead)
        : FC(path), FD(path), FWritten(written), FCancelled(cancelled), FDataRead(dataRead) {}

    void Run() {
        // Central headers are read in the writer's order, so the i-th header must describe the
        // i-th written entry.
        const auto [cdOffset, cdEnd] = EndRecords();
        std::uint64_t at = cdOffset;
        for (std::size_t i = 0; i < FWritten.size(); ++i) {
            const TZipEntry central = CentralHeader(at, FWritten[i]);
            const std::uint64_t dataEnd = LocalHeaderAndData(central, i);
            // Entries must lie back to back: each entry's data end where the next written entry's
            // local header starts and the last entry's where the directory starts, leaving no gaps
            // or overlaps.
            const std::uint64_t next = i + 1 < FWritten.size() ? FWritten[i + 1].Offset : cdOffset;
            Expect(dataEnd == next, Texts::Packing::DataDiffers(central.Name));
        }
        // at has moved past every header; reaching cdEnd means the directory holds nothing after
        // them.
        Expect(at == cdEnd, Texts::Packing::cDirectoryDiffers);
    }

  private:
    // The position of the central directory and of its end.
    std::pair<std::uint64_t, std::uint64_t> EndRecords() {
        // The end record is looked for only at a fixed distance from the end of the file, and its
        // comment length must be 0, so a comment would fail the check.
        Expect(FC.Size() >= cEndRecordSize, Texts::Packing::cNoEndRecord);
        const std::uint64_t end = FC.Size() - cEndRecordSize;
        Expect(FC.U32(end) == cEndSignature && FC.U16(end + cEndCommentLengthAt) == 0,
               Texts::Packing::cNoEndRecord);
        std::uint64_t entries = FC.U16(end + cEndEntriesAt);
        std::uint64_t cdSize = FC.U32(end + cEndDirectorySizeAt);
        std::uint64_t cdOffset = FC.U32(end + cEndDirectoryOffsetAt);
        // Both disk numbers must be 0 and the count on this disk must equal the total.
        Expect(FC.U16(end + cEndDiskAt) == 0 && FC.U16(end + cEndDirectoryDiskAt) == 0 &&
                   FC.U16(end + cEndEntriesHereAt) == entries,
               Texts::Packing::cNoEndRecord);
        std::uint64_t cdEnd = end;
        // A field holding its sentinel sends the reader to the ZIP64 records: the locator must lie
        // directly before the end record and the ZIP64 end record directly before the locator, and
        // the directory then ends at the ZIP64 end record.
        if (entries == cSee64Count || cdSize == cSee64 || cdOffset == cSee64) {
            Expect(end >= cZip64LocatorSize + cZip64EndSize, Texts::Packing::cNoEndRecord);
            const std::uint64_t locator = end - cZip64LocatorSize;
            Expect(FC.U32(locator) == cZip64LocatorSignature, Texts::Packing::cNoEndRecord);
            const std::uint64_t zip64End = FC.U64(locator + cLocatorEndOffsetAt);
            Expect(zip64End + cZip64EndSize == locator && FC.U32(zip64End) == cZip64EndSignature,
                   Texts::Packing::cNoEndRecord);
            entries = FC.U64(zip64End + cZip64EndEntriesAt);
            cdSize = FC.U64(zip64End + cZip64EndDirectorySizeAt);
            cdOffset = FC.U64(zip64End + cZip64EndDirectoryOffsetAt);
            cdEnd = zip64End;
        }
        // Example: a directory at 5000 of 300 bytes must end at 5300, right where the end records
        // start.
        Expect(entries == FWritten.size() && cdOffset + cdSize == cdEnd,
               Texts::Packing::cDirectoryDiffers);
        return {cdOffset, cdEnd};
    }

    // Reads one central header at at (and moves past it); it must say what was written.
    TZipEntry CentralHeader(std::uint64_t& at, const TZipEntry& w) {
        TZipEntry c;
        Expect(FC.U32(at) == cCentralSignature, Texts::Packing::cDirectoryDiffers);
        const std::uint16_t madeBy = FC.U16(at + cCentralMadeByAt);
        ReadSharedFields(FC, at + cCentralSharedAt, c);
        const std::uint16_t nameLength = FC.U16(at + cCentralNameLengthAt);
        const std::uint16_t extraLength = FC.U16(at + cCentralExtraLengthAt);
        // Comment length, disk and internal attributes must be 0, and the external attributes must
        // be those the writer derives from the entry.
        const bool fixedFields =
            FC.U16(at + cCentralCommentLengthAt) == 0 && FC.U16(at + cCentralDiskAt) == 0 &&
            FC.U16(at + cCentralInternalAt) == 0 &&
            FC.U32(at + cCentralExternalAt) == TZipRecords::ExternalAttributes(w);
        c.Offset = FC.U32(at + cCentralOffsetAt);
        c.Name = FC.Text(at + cCentralHeaderSize, nameLength);
        std::uint64_t extra = at + cCentralHeaderSize + nameLength;
        const std::uint64_t extraEnd = extra + extraLength;
        // The extended timestamp is always present, so an extra field shorter than it is wrong
        // already.
        Expect(extraLength >= cExtendedTimeSize, Texts::Packing::cDirectoryDiffers);
        // Anything beyond the timestamp must be one ZIP64 field, holding the 64-bit size and
        // compressed size when the size field holds cSee64 and then the 64-bit offset when the
        // offset field does, in that order.
        if (extraLength > cExtendedTimeSize) {
            Expect(FC.U16(extra) == cZip64ExtraTag, Texts::Packing::cDirectoryDiffers);
            extra += cExtraHeaderSize;
            if (c.Size == cSee64) {
                c.Size = FC.U64(extra), extra += 8;
                c.CompressedSize = FC.U64(extra), extra += 8;
                // Marks that the local header must carry a ZIP64 field as well, which
                // LocalHeaderAndData checks.
                c.LocalZip64 = true;
            }
            if (c.Offset == cSee64) {
                c.Offset = FC.U64(extra), extra += 8;
            }
        }
        // The timestamp must come last and carry the clamped value of the written modification
        // time.
        const bool timeField = ExtendedTimeAt(FC, extra, w.ModTime);
        extra += cExtendedTimeSize;
        // extra == extraEnd makes the ZIP64 values and the timestamp fill the extra field exactly.
        Expect(fixedFields && timeField && madeBy == TZipRecords::MadeBy(w) && extra == extraEnd &&
                   c.Name == w.Name && c.Version == w.Version && c.Flags == w.Flags &&
                   c.Method == w.Method && c.DosTime == w.DosTime && c.DosDate == w.DosDate &&
                   c.Crc == w.Crc && c.Size == w.Size && c.CompressedSize == w.CompressedSize &&
                   c.Offset == w.Offset,
               Texts::Packing::cDirectoryDiffers);
        // Moves at past the name and extra field; no comment follows, since its length was checked
        // to be 0.
        at = extraEnd;
        return c;
    }

    // The extended timestamp the writer puts last in both kinds of header.
    static bool ExtendedTimeAt(TArchiveFile& f, std::uint64_t at, std::int64_t modTime) {
        return f.U16(at) == cExtendedTimeTag && f.U16(at + 2) == cExtendedTimeData &&
               f.Bytes(at + cExtraHeaderSize, 1)[0] == cExtendedTimeModified &&
               f.U32(at + cExtraHeaderSize + 1) == TZipRecords::ExtendedTime(modTime);
    }

    // Version, flags, method, time, date, CRC-32, compressed size, size: the same order in
    // both kinds of header.
    static void ReadSharedFields(TArchiveFile& f, std::uint64_t at, TZipEntry& e) {
        e.Version = f.U16(at);
        e.Flags = f.U16(at + cSharedFlagsAt);
        e.Method = f.U16(at + cSharedMethodAt);
        e.DosTime = f.U16(at + cSharedTimeAt);
        e.DosDate = f.U16(at + cSharedDateAt);
        e.Crc = f.U32(at + cSharedCrcAt);
        e.CompressedSize = f.U32(at + cSharedCompressedSizeAt);
        e.Size = f.U32(at + cSharedSizeAt);
    }

    // Checks the local header against the central one and the data against both; returns
    // the position after the data.
    std::uint64_t LocalHeaderAndData(const TZipEntry& c, std::size_t index) {
        const std::uint64_t at = c.Offset;
        TZipEntry l;
        // c.Offset has already been checked against the written offset, so the local header is
        // read at the place the writer put it.
        Expect(FD.U32(at) == cLocalSignature, Texts::Packing::LocalHeaderDiffers(c.Name));
        ReadSharedFields(FD, at + cLocalSharedAt, l);
        const std::uint16_t nameLength = FD.U16(at + cLocalNameLengthAt);
        const std::uint16_t extraLength = FD.U16(at + cLocalExtraLengthAt);
        l.Name = FD.Text(at + cLocalHeaderSize, nameLength);
        const std::uint64_t extra = at + cLocalHeaderSize + nameLength;
        if (c.LocalZip64) {
            // The ZIP64 local form puts cSee64 in both size fields and the real values in one
            // ZIP64 field before the timestamp, with no other extra data.
            Expect(l.Size == cSee64 && l.CompressedSize == cSee64 &&
                       extraLength == cExtraHeaderSize + cZip64LocalExtraData + cExtendedTimeSize &&
                       FD.U16(extra) == cZip64ExtraTag && FD.U16(extra + 2) == cZip64LocalExtraData,
                   Texts::Packing::LocalHeaderDiffers(c.Name));
            l.Size = FD.U64(extra + cExtraHeaderSize);
            l.CompressedSize = FD.U64(extra + cExtraHeaderSize + 8);
        } else {
            Expect(extraLength == cExtendedTimeSize, Texts::Packing::LocalHeaderDiffers(c.Name));
        }
        Expect(ExtendedTimeAt(FD, extra + extraLength - cExtendedTimeSize, FWritten[index].ModTime),
               Texts::Packing::LocalHeaderDiffers(c.Name));
        // The local header is compared with the central one, which has already been compared with
        // what was written.
        Expect(l.Name == c.Name && l.Version == c.Version && l.Flags == c.Flags &&
                   l.Method == c.Method && l.DosTime == c.DosTime && l.DosDate == c.DosDate &&
                   l.Crc == c.Crc && l.Size == c.Size && l.CompressedSize == c.CompressedSize,
               Texts::Packing::LocalHeaderDiffers(c.Name));
        const std::uint64_t data = extra + extraLength;
        // data is checked against the size first, so the subtraction cannot wrap and the data
        // cannot run past the file.
        Expect(data <= FD.Size() && c.CompressedSize <= FD.Size() - data,
               Texts::Packing::DataBroken(c.Name));
        CheckData(c, data, index);
        return data + c.CompressedSize;
    }

    void CheckData(const TZipEntry& c, std::uint64_t data, std::size_t index) {
        TZipDataRead read;
        // Without read-along records, the data are read and inflated now through FD.
        if (FDataRead.empty()) {
            read = ReadData(c, data);
        } else {
            // An index with no record means dataRead has fewer records than there are entries.
            Expect(index < FDataRead.size(), Texts::Packing::cDirectoryDiffers);
            read = FDataRead[index];
        }
        // The record must cover exactly these bytes with this method; otherwise the bytes it
        // measured are not this entry's data.
        Expect(!read.Broken && read.Method == c.Method && read.DataStart == data &&
                   read.Length == c.CompressedSize,
               Texts::Packing::DataBroken(c.Name));
        // What the data inflate to must match the headers' size and CRC-32.
        Expect(read.Size == c.Size && read.Crc == c.Crc, Texts::Packing::DataDiffers(c.Name));
    }

    TZipDataRead ReadData(const TZipEntry& c, std::uint64_t data) {
        TZipDataMeter meter(c.Method);
        for (std::uint64_t done = 0; done < c.CompressedSize;) {
            // Polling once per block gives the promised check at least once per MiB; an entry with
            // no data is never polled.
            PollCancel();
            const auto n =
                static_cast<std::size_t>(std::min<std::uint64_t>(cBlock, c.CompressedSize - done));
            meter.Feed({FD.Bytes(data + done, n), n});
            done += n;
        }
        return {c.Method, data, c.CompressedSize, meter.Size(), meter.Crc(), meter.Broken()};
    }

    void PollCancel() {
        if (FCancelled && FCancelled()) {
            throw ECancelled(Texts::Packing::cCancelled);
        }
    }

    TArchiveFile FC;
    TArchiveFile FD;
    const std::vector<TZipEntry>& FWritten;
    const TZipReadBack::TCancelled& FCancelled;
    const std::vector<TZipDataRead>& FDataRead;
};

}  // namespace

void TZipReadBack::Verify(const std::string& path, const std::string& shownPath,
                          const std::vector<TZipEntry>& written, const TCancelled& cancelled,
                          const std::vector<TZipDataRead>& dataRead) {
    try {
        // TVerification keeps references to the arguments, which live until this full expression
        // ends.
        TVerification(path, written, cancelled, dataRead).Run();
    } catch (const TFailed& f) {
        throw EMurnoError(TErrorKind::LocalFile,
                          Texts::Packing::ReadBackFailed(shownPath, f.Reason));
    }
}
