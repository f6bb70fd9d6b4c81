/*
 * Packs a list of files into one ZIP archive. Add only records names, and Write then works in
 * three steps: it stats every file to fix its size, time and name flags; it streams each file in 1
 * MiB pieces through one shared deflate stream into the output, patching the entry's local header
 * once its CRC and sizes are known; and it writes the central directory from the completed
 * entries. Each piece is compressed with the previous piece's last bytes as its dictionary.
 */
#include "backup/TZipWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <filesystem>

#include "backup/TDeflateStream.h"
#include "backup/TZipOutput.h"
#include "common/EMurnoError.h"
#include "common/Texts.h"

namespace {

// A piece of a file compressed at once; its last 32 KiB prime the next piece.
constexpr std::size_t cPieceSize = 1024 * 1024;

// Owns a descriptor and closes it when it leaves scope, so WriteEntry closes the file on every
// path, a throw included; a negative value owns nothing, and copying is deleted so that the close
// happens once.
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

// Non-blocking so that a FIFO put in a file's place cannot hang the run; anything but a
// regular file is refused.
int OpenForReading(const std::string& fileName, const std::string& shownName) {
    // fstat below runs on this descriptor, so the type checked is that of the file actually read,
    // whatever the path names afterwards.
    const int fd =
        ::open(std::filesystem::u8path(fileName).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    // A failed open, a failed fstat and a file that is not regular all end in the same
    // UnableToOpen error, with the descriptor closed first.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) {
            ::close(fd);
        }
        throw EMurnoError(Texts::Packing::UnableToOpen(shownName));
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return fd;
}

// Fills buffer from the file; fewer bytes only at the end of the file.
std::size_t ReadPiece(int fd, std::vector<std::uint8_t>& buffer) {
    std::size_t filled = 0;
    // read may return fewer bytes than asked, so it is called until the buffer is full or end of
    // file; EINTR is retried. A 2.5 MiB file gives 1 MiB, 1 MiB, 0.5 MiB, then 0.
    while (filled < buffer.size()) {
        const ssize_t n = ::read(fd, buffer.data() + filled, buffer.size() - filled);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw EMurnoError(Texts::Packing::cReadError);
        }
        if (n == 0) {
            break;
        }
        filled += static_cast<std::size_t>(n);
    }
    return filled;
}

}  // namespace

TZipWriter::TZipWriter(std::string archivePath, TZipLimits limits)
    : FArchivePath(std::move(archivePath)), FLimits(limits) {}

void TZipWriter::Add(const std::string& fileName, const std::string& entryName,
                     const std::string& shownName) {
    TSource s;
    s.FileName = fileName;
    s.ShownName = shownName;
    s.Entry.Name = entryName;
    FSources.push_back(std::move(s));
}

void TZipWriter::Write(const TEntryDone& entryDone) {
    TZipOutput out(FArchivePath);
    // Every file is looked up before any entry is written, so a missing file or folder stops the
    // run before entry data are written.
    for (TSource& s : FSources) {
        LookUp(s);
    }
    TDeflateStream deflater;
    for (TSource& s : FSources) {
        WriteEntry(out, deflater, s);
        if (entryDone) {
            entryDone(s.Entry.Size);
        }
    }
    // Copied only after every WriteEntry, so the entries carry their offsets and completed sizes;
    // the current position is where the central directory starts.
    std::vector<TZipEntry> entries;
    entries.reserve(FSources.size());
    for (const TSource& s : FSources) {
        entries.push_back(s.Entry);
    }
    out.Write(TZipRecords::CentralDirectory(entries, out.Position(), FLimits));
    out.Close();
}

void TZipWriter::LookUp(TSource& s) const {
    struct stat st {};
    // stat follows links; folders are refused here, and other non-regular types are refused later
    // by OpenForReading.
    if (::stat(std::filesystem::u8path(s.FileName).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
        throw EMurnoError(Texts::Packing::DoesNotExist(s.ShownName));
    }
    // The size from stat only decides whether the local header is ZIP64; the bytes actually read
    // are counted in WriteEntry.
    s.Entry.Size = static_cast<std::uint64_t>(st.st_size);
    TZipRecords::DosDateTime(st.st_mtime, s.Entry.DosTime, s.Entry.DosDate);
    s.Entry.Flags = TZipRecords::NameFlags(s.Entry.Name);
}

void TZipWriter::WriteEntry(TZipOutput& out, TDeflateStream& deflater, TSource& s) const {
    TZipEntry& e = s.Entry;
    const TReadHandle in(OpenForReading(s.FileName, s.ShownName));

    // A place holder of the final length, completed once sizes and CRC are known.
    e.Offset = out.Position();
    // Rounds up and, for an exact multiple, counts one extra: 2.5 MiB gives 3 pieces, 1 MiB gives
    // 2, so the count is never below the pieces compressed.
    const std::uint64_t pieces = e.Size / cPieceSize + 1;
    // The choice must be made before any data because the header is written first and later
    // patched in place; both the raw size and the worst-case deflated size are checked.
    e.LocalZip64 =
        e.Size >= FLimits.Zip64Size || TDeflateStream::Bound(e.Size, pieces) >= FLimits.Zip64Size;
    out.Write(TZipRecords::LocalHeader(e));

    std::uint64_t size = 0;
    std::uint64_t compressedSize = 0;
    uLong crc = crc32(0, nullptr, 0);
    std::vector<std::uint8_t> piece(cPieceSize);
    std::vector<std::uint8_t> dictionary;
    std::vector<std::uint8_t> deflated;
    // One piece is read ahead so that Compress learns whether the current piece is the last
    // (nextSize == 0); an empty file never enters the loop and nothing is deflated.
    std::size_t n = ReadPiece(in.Get(), piece);
    while (n > 0) {
        std::vector<std::uint8_t> next(cPieceSize);
        const std::size_t nextSize = ReadPiece(in.Get(), next);
        const std::span<const std::uint8_t> data(piece.data(), n);
        crc = crc32_z(crc, data.data(), data.size());
        deflated.clear();
        deflater.Compress(dictionary, data, nextSize == 0, deflated);
        out.Write(deflated);
        size += n;
        compressedSize += deflated.size();
        // Keeps the last cWindow bytes, or the whole piece when shorter, as the next piece's
        // dictionary.
        const std::size_t keep = std::min(n, TDeflateStream::cWindow);
        dictionary.assign(piece.begin() + static_cast<std::ptrdiff_t>(n - keep),
                          piece.begin() + static_cast<std::ptrdiff_t>(n));
        piece.swap(next);
        n = nextSize;
    }
    // A file that grew past the limit while being read no longer fits the non-ZIP64 header already
    // written, so the entry is refused.
    if (!e.LocalZip64 && (size >= FLimits.Zip64Size || compressedSize >= FLimits.Zip64Size)) {
        throw EMurnoError(Texts::Packing::ChangedWhilePacked(s.ShownName));
    }
    TZipRecords::Complete(e, size, static_cast<std::uint32_t>(crc), compressedSize, FLimits);
    out.PatchAt(e.Offset, TZipRecords::LocalHeader(e));
}
