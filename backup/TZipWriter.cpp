#include "backup/TZipWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <ctime>
#include <filesystem>

#include "backup/TZipOutput.h"
#include "common/EMurnoError.h"
#include "common/TText.h"

namespace {

constexpr std::size_t cReadBlock = 16384;
constexpr std::size_t cDeflateBlock = 128 * 1024;
constexpr std::uint32_t cLocalSignature = 0x04034B50;
constexpr std::uint32_t cCentralSignature = 0x02014B50;
constexpr std::uint32_t cEndSignature = 0x06054B50;
constexpr std::uint32_t cZip64EndSignature = 0x06064B50;
constexpr std::uint32_t cZip64LocatorSignature = 0x07064B50;
constexpr std::uint16_t cZip64ExtraTag = 0x0001;
constexpr std::uint16_t cVersionStored = 10;
constexpr std::uint16_t cVersionDeflated = 20;
constexpr std::uint16_t cVersionZip64 = 45;
constexpr std::uint16_t cFlagUtf8Name = 1u << 11;
// The archive bit: the attribute word a freshly written file carries where the file
// system has no attribute word of its own.
constexpr std::uint32_t cExternalAttributes = 0x20;

class TBytes {
  public:
    TBytes& U16(std::uint16_t v) {
        FData.push_back(static_cast<std::uint8_t>(v));
        FData.push_back(static_cast<std::uint8_t>(v >> 8));
        return *this;
    }
    TBytes& U32(std::uint32_t v) { return U16(static_cast<std::uint16_t>(v)).U16(v >> 16); }
    TBytes& U64(std::uint64_t v) {
        return U32(static_cast<std::uint32_t>(v)).U32(static_cast<std::uint32_t>(v >> 32));
    }
    TBytes& Text(const std::string& s) {
        FData.insert(FData.end(), s.begin(), s.end());
        return *this;
    }
    const std::vector<std::uint8_t>& Data() const { return FData; }

  private:
    std::vector<std::uint8_t> FData;
};

// Pure ASCII stays unmarked, so older readers see exactly the bytes they always did.
bool IsNonAsciiUtf8(const std::string& s) {
    return !TText::IsAscii(s) && TText::IsUtf8(s);
}

// MS-DOS time and date of a moment in local time, held to the range the format can carry.
void DosDateTime(std::time_t t, std::uint16_t& dosTime, std::uint16_t& dosDate) {
    std::tm tm{};
    localtime_r(&t, &tm);
    const int year = tm.tm_year + 1900;
    if (year < 1980) {
        dosTime = 0;
        dosDate = (1 << 5) | 1;
        return;
    }
    if (year > 2107) {
        dosTime = static_cast<std::uint16_t>((23 << 11) | (59 << 5) | 29);
        dosDate = static_cast<std::uint16_t>((127 << 9) | (12 << 5) | 31);
        return;
    }
    dosTime = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    dosDate =
        static_cast<std::uint16_t>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

std::uint32_t Field32(std::uint64_t value, bool zip64) {
    return zip64 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(value);
}

// One deflate stream for the whole archive, reset between entries.
class TDeflateStream {
  public:
    TDeflateStream() {
        if (deflateInit2(&FStream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8,
                         Z_DEFAULT_STRATEGY) != Z_OK) {
            throw EMurnoError("Out of memory");
        }
    }
    ~TDeflateStream() { deflateEnd(&FStream); }
    TDeflateStream(const TDeflateStream&) = delete;
    TDeflateStream& operator=(const TDeflateStream&) = delete;
    z_stream& Stream() { return FStream; }

  private:
    z_stream FStream{};
};

class TReadHandle {
  public:
    explicit TReadHandle(int fd) : FHandle(fd) {}
    ~TReadHandle() {
        if (FHandle >= 0) {
            ::close(FHandle);
        }
    }
    TReadHandle(const TReadHandle&) = delete;
    TReadHandle& operator=(const TReadHandle&) = delete;
    int Get() const { return FHandle; }

  private:
    int FHandle;
};

}  // namespace

TZipWriter::TZipWriter(std::string archivePath, TZipLimits limits)
    : FArchivePath(std::move(archivePath)), FLimits(limits) {}

void TZipWriter::Add(const std::string& fileName, const std::string& entryName,
                     const std::string& shownName) {
    TEntry e;
    e.FileName = fileName;
    e.EntryName = entryName;
    e.ShownName = shownName;
    FEntries.push_back(std::move(e));
}

void TZipWriter::Write(const TEntryDone& entryDone) {
    TZipOutput out(FArchivePath);
    for (TEntry& e : FEntries) {
        LookUp(e);
    }
    TDeflateStream deflater;
    std::vector<std::uint8_t> input(cReadBlock);
    std::vector<std::uint8_t> deflated(cDeflateBlock);
    for (TEntry& e : FEntries) {
        WriteEntry(out, deflater.Stream(), input, deflated, e);
        if (entryDone) {
            entryDone(e.Size);
        }
    }
    WriteCentralDirectory(out);
    out.Close();
}

void TZipWriter::LookUp(TEntry& e) const {
    struct stat st {};
    if (::stat(std::filesystem::u8path(e.FileName).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
        throw EMurnoError("File \"" + e.ShownName + "\" does not exist.");
    }
    e.Size = static_cast<std::uint64_t>(st.st_size);
    DosDateTime(st.st_mtime, e.DosTime, e.DosDate);
    e.Flags = IsNonAsciiUtf8(e.EntryName) ? cFlagUtf8Name : 0;
}

void TZipWriter::WriteEntry(TZipOutput& out, z_stream_s& z, std::vector<std::uint8_t>& input,
                            std::vector<std::uint8_t>& deflated, TEntry& e) const {
    // Non-blocking so that a FIFO put in a file's place cannot hang the run; anything but a
    // regular file is refused.
    TReadHandle in(
        ::open(std::filesystem::u8path(e.FileName).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (in.Get() < 0 || ::fstat(in.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        throw EMurnoError("Unable to open file \"" + e.ShownName + "\"");
    }
    ::posix_fadvise(in.Get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    e.Offset = out.Position();
    e.LocalZip64 = e.Size >= FLimits.Zip64Size || deflateBound(&z, e.Size) >= FLimits.Zip64Size;
    auto LocalHeader = [&]() {
        const std::uint16_t extraLength = e.LocalZip64 ? 20 : 0;
        TBytes h;
        h.U32(cLocalSignature).U16(e.Version).U16(e.Flags).U16(e.Method);
        h.U16(e.DosTime).U16(e.DosDate).U32(e.Crc);
        h.U32(Field32(e.CompressedSize, e.LocalZip64)).U32(Field32(e.Size, e.LocalZip64));
        h.U16(static_cast<std::uint16_t>(e.EntryName.size())).U16(extraLength);
        h.Text(e.EntryName);
        if (e.LocalZip64) {
            h.U16(cZip64ExtraTag).U16(16).U64(e.Size).U64(e.CompressedSize);
        }
        return h.Data();
    };
    // A place holder of the final length; completed once sizes and CRC are known.
    out.Write(LocalHeader());

    std::uint64_t size = 0;
    std::uint64_t compressedSize = 0;
    std::uint32_t crc = crc32(0, nullptr, 0);
    z.next_out = deflated.data();
    z.avail_out = static_cast<uInt>(deflated.size());
    auto Drain = [&]() {
        const std::size_t n = deflated.size() - z.avail_out;
        out.Write(deflated.data(), n);
        compressedSize += n;
        z.next_out = deflated.data();
        z.avail_out = static_cast<uInt>(deflated.size());
    };
    for (;;) {
        const ssize_t n = ::read(in.Get(), input.data(), input.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw EMurnoError("Stream read error");
        }
        if (n == 0) {
            break;
        }
        size += static_cast<std::uint64_t>(n);
        crc = crc32(crc, input.data(), static_cast<uInt>(n));
        z.next_in = input.data();
        z.avail_in = static_cast<uInt>(n);
        while (z.avail_in > 0) {
            deflate(&z, Z_NO_FLUSH);
            if (z.avail_out == 0) {
                Drain();
            }
        }
    }
    if (size > 0) {
        int status;
        do {
            status = deflate(&z, Z_FINISH);
            Drain();
        } while (status != Z_STREAM_END);
    }
    deflateReset(&z);

    e.Size = size;
    e.Crc = size > 0 ? crc : 0;
    e.CompressedSize = compressedSize;
    e.Method = size > 0 ? 8 : 0;
    if (!e.LocalZip64 && (size >= FLimits.Zip64Size || compressedSize >= FLimits.Zip64Size)) {
        throw EMurnoError("File \"" + e.ShownName + "\" changed while it was being packed");
    }
    const bool zip64 = e.LocalZip64 || e.Offset >= FLimits.Zip64Size;
    e.Version = zip64 ? cVersionZip64 : (size > 0 ? cVersionDeflated : cVersionStored);
    out.PatchAt(e.Offset, LocalHeader());
}

void TZipWriter::WriteCentralDirectory(TZipOutput& out) const {
    const std::uint64_t start = out.Position();
    for (const TEntry& e : FEntries) {
        const bool offset64 = e.Offset >= FLimits.Zip64Size;
        TBytes extra;
        if (e.LocalZip64 || offset64) {
            const std::uint16_t length = (e.LocalZip64 ? 16 : 0) + (offset64 ? 8 : 0);
            extra.U16(cZip64ExtraTag).U16(length);
            if (e.LocalZip64) {
                extra.U64(e.Size).U64(e.CompressedSize);
            }
            if (offset64) {
                extra.U64(e.Offset);
            }
        }
        TBytes h;
        h.U32(cCentralSignature).U16(e.Version).U16(e.Version).U16(e.Flags).U16(e.Method);
        h.U16(e.DosTime).U16(e.DosDate).U32(e.Crc);
        h.U32(Field32(e.CompressedSize, e.LocalZip64)).U32(Field32(e.Size, e.LocalZip64));
        h.U16(static_cast<std::uint16_t>(e.EntryName.size()));
        h.U16(static_cast<std::uint16_t>(extra.Data().size()));
        h.U16(0).U16(0).U16(0).U32(cExternalAttributes).U32(Field32(e.Offset, offset64));
        h.Text(e.EntryName);
        out.Write(h.Data());
        out.Write(extra.Data());
    }
    const std::uint64_t size = out.Position() - start;
    const std::uint64_t count = FEntries.size();
    const bool manyEntries = count >= FLimits.Zip64Entries;
    const bool bigSize = size >= FLimits.Zip64Size;
    const bool farStart = start >= FLimits.Zip64Size;

    TBytes end;
    if (manyEntries || bigSize || farStart) {
        const std::uint64_t zip64End = out.Position();
        end.U32(cZip64EndSignature).U64(44).U16(cVersionZip64).U16(cVersionZip64);
        end.U32(0).U32(0).U64(count).U64(count).U64(size).U64(start);
        end.U32(cZip64LocatorSignature).U32(0).U64(zip64End).U32(1);
    }
    const auto count16 = static_cast<std::uint16_t>(manyEntries ? 0xFFFFu : count);
    end.U32(cEndSignature).U16(0).U16(0).U16(count16).U16(count16);
    end.U32(Field32(size, bigSize)).U32(Field32(start, farStart)).U16(0);
    out.Write(end.Data());
}
