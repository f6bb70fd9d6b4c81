/*
 * Writes a ZIP archive with several threads: the caller's thread reads each file into pieces and
 * queues them through Enqueue, compression threads deflate what sits in FToCompress, and one
 * writing thread takes FToWrite strictly in queue order, waiting on each piece until it is
 * compressed. The queues, the in-flight byte count and the stop flags are shared under FLock and
 * signalled through FChanged, and every wait also polls so that the cancel hook is seen. A failure
 * on any thread goes through Fail, which keeps the first error and sets FStopping; the appending
 * calls and Close rethrow it. The order is Open, then Append or AppendCopy per entry, then Close,
 * which waits for the queues to drain before writing the central directory.
 */
#include "backup/archive/TZipWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>

#include "backup/archive/TDeflateStream.h"
#include "backup/archive/TZipOutput.h"
#include "backup/archive/TZipReadAlong.h"
#include "backup/base/ECancelled.h"
#include "common/EMurnoError.h"
#include "common/TErrnoKind.h"
#include "common/Texts.h"

namespace {

// A file is read and compressed in pieces of this size; a smaller file is one piece.
constexpr std::size_t cPieceSize = 1024 * 1024;
// What pieces may hold at once between reading and writing: input, dictionary and output.
constexpr std::size_t cMaxBytesInFlight = 24 * 1024 * 1024;
// Keeps the threads from going round for tiny files without end.
constexpr std::size_t cMaxPiecesInFlight = 256;
// How often a wait looks at the cancel hook.
constexpr auto cPollInterval = std::chrono::milliseconds(50);

// Owns a descriptor opened for reading and closes it when the scope ends, also when a read throws;
// copying is deleted so that it is closed only once.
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
    // A negative value means there is nothing to close.
    int FHandle;
};

// Non-blocking so that a FIFO put in a file's place cannot hang the run; anything but a
// regular file is refused.
int OpenForReading(const std::string& fileName, const std::string& shownName) {
    // The check below uses fstat on the opened descriptor rather than the path, so it applies to
    // the very file that will be read; on success the kernel is advised that reads will be
    // sequential, and that advice's result is not checked.
    const int fd =
        ::open(std::filesystem::u8path(fileName).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    // A failed open, a failed fstat and anything but a regular file all end the same way: the
    // descriptor is closed before the throw, since no handle owns it yet.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0) {
            ::close(fd);
        }
        throw EMurnoError(TErrorKind::LocalFile, Texts::Packing::UnableToOpen(shownName));
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return fd;
}

// Reads up to want bytes; fewer only at the end of the file.
std::vector<std::uint8_t> ReadPiece(int fd, std::size_t want) {
    // The buffer is sized for the whole request and cut back to what was read, so a short result
    // means end of file; an interrupted read is retried, and any other read error throws with the
    // kind taken from errno.
    std::vector<std::uint8_t> buffer(want);
    std::size_t filled = 0;
    while (filled < want) {
        const ssize_t n = ::read(fd, buffer.data() + filled, want - filled);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw EMurnoError(TErrnoKind::Of(errno), Texts::Packing::cReadError);
        }
        if (n == 0) {
            break;
        }
        filled += static_cast<std::size_t>(n);
    }
    buffer.resize(filled);
    return buffer;
}

}  // namespace

// What the writing thread gathers about one entry while its pieces come in.
struct TZipEntryProgress {
    // Shared by all pieces of one entry; once they are queued, only the writing thread changes it,
    // filling Offset and the final sizes.
    TZipEntry Entry;
    std::string ShownName;
    std::uint64_t Size = 0;
    std::uint64_t CompressedSize = 0;
    // Starts as the CRC of no data; the writing thread folds each piece's CRC into it in order.
    uLong Crc = crc32(0, nullptr, 0);
    bool Copied = false;  // the data come compressed from another archive
};

// One slice of an entry on its way to the archive; the same object sits in FToWrite and, when it
// needs deflating, also in FToCompress, so the writing thread sees the compression result in
// place.
struct TZipWriter::TPiece {
    std::shared_ptr<TZipEntryProgress> Entry;  // the writing thread's once queued
    // First makes the writing thread put down the local header; Last makes it complete the entry.
    bool First = false;
    bool Last = false;
    // Up to one window of bytes from before Input, priming the piece's own deflate stream so that
    // matches can reach back across the piece border.
    std::vector<std::uint8_t> Dictionary;
    std::vector<std::uint8_t> Input;
    // Bytes before compression; for a copy this is 0 on every piece but the last, which carries
    // the whole entry's size.
    std::size_t Size = 0;
    std::size_t Budget = 0;  // counted in FBytesInFlight
    bool Copied = false;     // Output holds the data as they go into the archive
    // Filled by a compressing thread.
    bool Compressed = false;
    uLong Crc = 0;
    std::vector<std::uint8_t> Output;
};

TZipWriter::TZipWriter(std::string archivePath, TZipLimits limits, TCancelled cancelled)
    : FArchivePath(std::move(archivePath)), FLimits(limits), FCancelled(std::move(cancelled)) {}

// Close() having not run, no central directory is written.
TZipWriter::~TZipWriter() {
    Stop();
}

TZipEntry TZipWriter::LookUp(const std::string& fileName, const std::string& entryName,
                             const std::string& shownName) {
    TZipEntry e;
    e.Name = entryName;
    struct stat st {};
    const std::string path = std::filesystem::u8path(fileName);
    // A link is archived as a link, never followed (it may point nowhere, or into a loop).
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && !e.IsFolder()) {
        e.Link = true;
        e.Method = ZipFormat::cMethodStored;
    } else if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode) != e.IsFolder()) {
        // Raised when the path is missing or its kind disagrees with the name, for example "docs/"
        // naming a regular file or "docs" naming a folder.
        throw EMurnoError(TErrorKind::LocalFile, Texts::Packing::DoesNotExist(shownName));
    }
    // For a link, st comes from lstat, so the size is the length of its target, which AppendLink
    // relies on.
    e.Size = e.IsFolder() ? 0 : static_cast<std::uint64_t>(st.st_size);
    TZipRecords::SetTime(e, st.st_mtime);
    e.Flags = TZipRecords::NameFlags(entryName);
    return e;
}

void TZipWriter::Add(const std::string& fileName, const std::string& entryName,
                     const std::string& shownName) {
    FSources.push_back({fileName, entryName, shownName});
}

// Every file is looked up before any entry is appended, so a missing file raises before any data
// are read; Open has already created the archive file at that point.
void TZipWriter::Write() {
    Open();
    for (const TSource& s : FSources) {
        LookUp(s.FileName, s.EntryName, s.ShownName);
    }
    for (const TSource& s : FSources) {
        Append(s.FileName, s.EntryName, s.ShownName);
    }
    Close();
}

void TZipWriter::Open() {
    FOut = std::make_unique<TZipOutput>(FArchivePath);
    if (FReadAlongWanted) {
        FReadAlong = std::make_unique<TZipReadAlong>(FArchivePath);
    }
    // Between one and eight compression threads, one when the core count is unknown (reported as
    // 0), plus the single writing thread.
    const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    for (unsigned i = 0; i < cores; ++i) {
        FThreads.emplace_back(&TZipWriter::Compressing, this);
    }
    FThreads.emplace_back(&TZipWriter::Writing, this);
}

bool TZipWriter::CanCopy(const TZipEntry& e) {
    // The method this writer would choose itself: deflated when there is data, stored when empty,
    // and an empty entry must also have no compressed bytes; a 10-byte stored entry is refused, a
    // 0-byte stored one is taken.
    const std::uint16_t method = e.Size > 0 ? ZipFormat::cMethodDeflated : ZipFormat::cMethodStored;
    return e.Method == method && (e.Size > 0 || e.CompressedSize == 0);
}

void TZipWriter::AppendCopy(const std::string& archivePath, const TZipEntry& source,
                            const std::string& entryName, const std::string& shownName) {
    ThrowIfStopped();
    if (!CanCopy(source)) {
        throw EMurnoError(TErrorKind::Internal, Texts::Packing::UnableToOpen(shownName));
    }
    auto progress = std::make_shared<TZipEntryProgress>();
    progress->Entry = source;
    progress->Entry.Name = entryName;
    progress->Entry.Flags = TZipRecords::NameFlags(entryName);
    progress->Entry.Offset = 0;
    progress->Entry.LocalZip64 = false;
    progress->ShownName = shownName;
    progress->Copied = true;
    const TReadHandle in(OpenForReading(archivePath, shownName));
    // The data begin after the source's own local header, whose name and extra field may
    // differ in length from the central one's.
    std::uint8_t header[ZipFormat::cLocalHeaderSize];
    // Only the fixed-length part is read here; the signature check catches an Offset that does not
    // point at a local header.
    if (::pread(in.Get(), header, sizeof header, static_cast<off_t>(source.Offset)) !=
            static_cast<ssize_t>(sizeof header) ||
        (header[0] | header[1] << 8 | header[2] << 16 |
         static_cast<std::uint32_t>(header[3]) << 24) != ZipFormat::cLocalSignature) {
        throw EMurnoError(TErrorKind::LocalFile, Texts::Packing::UnableToOpen(shownName));
    }
    const auto field = [&](std::size_t at) {
        return static_cast<std::uint64_t>(header[at] | header[at + 1] << 8);
    };
    // Example: with a 12-byte name and a 9-byte extra field, the data start 30 + 12 + 9 = 51 bytes
    // after Offset.
    std::uint64_t at = source.Offset + ZipFormat::cLocalHeaderSize +
                       field(ZipFormat::cLocalNameLengthAt) + field(ZipFormat::cLocalExtraLengthAt);
    std::uint64_t left = source.CompressedSize;
    // A do-while, so an entry with no compressed data still sends one piece, both First and Last,
    // which completes it.
    do {
        auto piece = std::make_shared<TPiece>();
        piece->Entry = progress;
        piece->Copied = true;
        piece->First = left == source.CompressedSize;
        piece->Output.resize(static_cast<std::size_t>(std::min<std::uint64_t>(left, cPieceSize)));
        std::size_t filled = 0;
        while (filled < piece->Output.size()) {
            const ssize_t n =
                ::pread(in.Get(), piece->Output.data() + filled, piece->Output.size() - filled,
                        static_cast<off_t>(at + filled));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                // A file shorter than its listing is as unreadable as one the system refuses.
                const TErrorKind kind = n < 0 ? TErrnoKind::Of(errno) : TErrorKind::LocalFile;
                throw EMurnoError(kind, Texts::Packing::cReadError);
            }
            filled += static_cast<std::size_t>(n);
        }
        at += filled;
        left -= filled;
        piece->Last = left == 0;
        // The whole entry's size and CRC come with its last piece.
        piece->Size = piece->Last ? static_cast<std::size_t>(source.Size) : 0;
        piece->Crc = piece->Last ? source.Crc : 0;
        // Nothing is deflated, so the budget is just the compressed bytes held.
        piece->Budget = piece->Output.size();
        Enqueue(std::move(piece));
    } while (left > 0);
}

void TZipWriter::Append(const std::string& fileName, const std::string& entryName,
                        const std::string& shownName) {
    ThrowIfStopped();
    auto progress = std::make_shared<TZipEntryProgress>();
    progress->Entry = LookUp(fileName, entryName, shownName);
    progress->ShownName = shownName;
    if (progress->Entry.IsFolder()) {
        auto piece = std::make_shared<TPiece>();
        piece->Entry = progress;
        piece->First = true;
        piece->Last = true;
        Enqueue(std::move(piece));
        return;
    }
    if (progress->Entry.Link) {
        AppendLink(fileName, shownName, progress);
        return;
    }
    // Folders and links have returned above, so only regular files are opened here.
    const TReadHandle in(OpenForReading(fileName, shownName));

    // Each read asks for what the looked-up size leaves, at least one byte, so the end of
    // the file shows without a large buffer, and a file that grew is still read whole.
    std::uint64_t expected = progress->Entry.Size;
    auto ReadNext = [&]() {
        auto data = ReadPiece(
            in.Get(), static_cast<std::size_t>(std::clamp<std::uint64_t>(expected, 1, cPieceSize)));
        expected -= std::min<std::uint64_t>(expected, data.size());
        return data;
    };
    // Example for a 2.5 MiB file: reads of 1 MiB, 1 MiB and 0.5 MiB, then a one-byte request finds
    // the end, so the third piece is Last; an empty file gives one empty piece that is both First
    // and Last.
    std::vector<std::uint8_t> current = ReadNext();
    std::vector<std::uint8_t> dictionary;
    bool first = true;
    for (;;) {
        // Reading one piece ahead is how Last is known: a piece is the last when the read after it
        // comes back empty.
        std::vector<std::uint8_t> next = current.empty() ? current : ReadNext();
        auto piece = std::make_shared<TPiece>();
        piece->Entry = progress;
        piece->First = first;
        piece->Last = next.empty();
        piece->Size = current.size();
        // Counts the dictionary, the input, and as much again for the output that will replace it.
        piece->Budget = dictionary.size() + 2 * current.size();
        piece->Dictionary = std::move(dictionary);
        if (!next.empty()) {
            // Taken from current before current is moved into the piece; the next piece is primed
            // with this piece's last window, or all of it when it is shorter.
            const std::size_t keep = std::min(current.size(), TDeflateStream::cWindow);
            dictionary.assign(current.end() - static_cast<std::ptrdiff_t>(keep), current.end());
        }
        piece->Input = std::move(current);
        Enqueue(std::move(piece));
        if (next.empty()) {
            break;
        }
        current = std::move(next);
        first = false;
    }
}

void TZipWriter::AppendLink(const std::string& fileName, const std::string& shownName,
                            const std::shared_ptr<TZipEntryProgress>& progress) {
    // One byte more than the looked-up length, so a target that grew since LookUp fills the buffer
    // and is refused rather than cut short; readlink adds no terminator, so n is the exact length.
    std::vector<std::uint8_t> target(progress->Entry.Size + 1);
    const ssize_t n = ::readlink(std::filesystem::u8path(fileName).c_str(),
                                 reinterpret_cast<char*>(target.data()), target.size());
    if (n < 0 || static_cast<std::size_t>(n) >= target.size()) {
        throw EMurnoError(TErrorKind::LocalFile, Texts::Packing::UnableToOpen(shownName));
    }
    target.resize(static_cast<std::size_t>(n));
    auto piece = std::make_shared<TPiece>();
    piece->Entry = progress;
    piece->First = true;
    piece->Last = true;
    piece->Copied = true;  // stored as it is
    piece->Size = target.size();
    // The CRC is made here because a Copied piece never passes through the compression threads,
    // where CRCs are otherwise made.
    piece->Crc = crc32(crc32(0, nullptr, 0), target.data(), static_cast<uInt>(target.size()));
    piece->Budget = target.size();
    piece->Output = std::move(target);
    Enqueue(std::move(piece));
}

std::vector<TZipEntry> TZipWriter::Close() {
    {
        std::unique_lock lock(FLock);
        FNoMorePieces = true;
        FChanged.notify_all();
        // Waits until both queues are empty and the writing thread has returned, or until a
        // failure stops the work.
        while (!FStopping && !(FToWrite.empty() && FToCompress.empty() && FWriterDone)) {
            FChanged.wait_for(lock, cPollInterval);
            // The cancel hook runs with the lock released so it never holds up the other threads;
            // a cancel found here is recorded like any other failure.
            lock.unlock();
            const bool cancelled = FCancelled && FCancelled();
            lock.lock();
            if (cancelled && !FError) {
                FError = std::make_exception_ptr(ECancelled(Texts::Packing::cCancelled));
                FStopping = true;
            }
        }
    }
    // The threads are joined before FWritten and FOut are used here, since until then they belong
    // to the writing thread.
    Stop();
    if (FError) {
        std::rethrow_exception(FError);
    }
    // The directory starts where the last entry's data end.
    FOut->Write(TZipRecords::CentralDirectory(FWritten, FOut->Position(), FLimits));
    FOut->Flush();
    if (FReadAlong) {
        FReadAlong->InFile(FOut->InFile());  // the last bytes are read while the disk syncs
    }
    FOut->Close();
    if (FReadAlong) {
        FDataRead = FReadAlong->Finish(FCancelled);
        FReadAlong.reset();
    }
    return FWritten;
}

void TZipWriter::Cancel() {
    // Goes through Fail, so an earlier failure stays the one that is raised.
    Fail(std::make_exception_ptr(ECancelled(Texts::Packing::cCancelled)));
}

void TZipWriter::ThrowIfStopped() {
    // The hook is asked outside the lock because Fail takes FLock itself.
    if (FCancelled && FCancelled()) {
        Fail(std::make_exception_ptr(ECancelled(Texts::Packing::cCancelled)));
    }
    std::lock_guard lock(FLock);
    if (FError) {
        std::rethrow_exception(FError);
    }
}

void TZipWriter::Enqueue(std::shared_ptr<TPiece> piece) {
    ThrowIfStopped();
    std::unique_lock lock(FLock);
    // One piece may always be in flight, however large, so that nothing waits for ever.
    while (!FStopping && FBytesInFlight > 0 &&
           (FBytesInFlight + piece->Budget > cMaxBytesInFlight ||
            FToWrite.size() >= cMaxPiecesInFlight)) {
        // Example: with 23 MiB in flight a piece with a 2 MiB budget waits until the writing
        // thread releases enough, while with nothing in flight even a piece over the limit goes
        // in.
        FChanged.wait_for(lock, cPollInterval);
        lock.unlock();
        ThrowIfStopped();
        lock.lock();
    }
    if (FError) {
        std::rethrow_exception(FError);
    }
    FBytesInFlight += piece->Budget;
    if (piece->Size == 0 || piece->Copied) {
        piece->Compressed = true;  // an empty file is stored, a copy is ready: nothing to deflate
    } else {
        FToCompress.push_back(piece);
    }
    // Every piece enters FToWrite in the order enqueued, which is the order the archive gets,
    // whatever order the compression threads finish in.
    FToWrite.push_back(std::move(piece));
    FChanged.notify_all();
}

void TZipWriter::Compressing() {
    try {
        // One stream per thread, reused for all its pieces; the thread returns when stopped, or
        // when no more pieces will come and none is left for it.
        TDeflateStream stream;
        for (;;) {
            std::shared_ptr<TPiece> piece;
            {
                std::unique_lock lock(FLock);
                FChanged.wait(lock,
                              [&] { return FStopping || !FToCompress.empty() || FNoMorePieces; });
                if (FStopping || FToCompress.empty()) {
                    return;
                }
                piece = std::move(FToCompress.front());
                FToCompress.pop_front();
            }
            // Each piece's CRC is taken on its own here and joined in order by the writing thread.
            piece->Crc = crc32_z(0, piece->Input.data(), piece->Input.size());
            stream.Compress(piece->Dictionary, piece->Input, piece->Last, piece->Output);
            // Input and dictionary are released at once, though the piece's budget is only given
            // back after it is written.
            piece->Input = {};
            piece->Dictionary = {};
            // Compressed is set under the lock so that the writing thread's wait predicate sees it
            // together with the notify.
            std::lock_guard lock(FLock);
            piece->Compressed = true;
            FChanged.notify_all();
        }
    } catch (...) {
        Fail(std::current_exception());
    }
}

void TZipWriter::Writing() {
    try {
        for (;;) {
            std::shared_ptr<TPiece> piece;
            {
                std::unique_lock lock(FLock);
                FChanged.wait(lock, [&] {
                    return FStopping || (!FToWrite.empty() && FToWrite.front()->Compressed) ||
                           (FToWrite.empty() && FNoMorePieces);
                });
                if (FStopping || FToWrite.empty()) {
                    // Close waits for this flag to know that nothing remains to be written.
                    FWriterDone = true;
                    FChanged.notify_all();
                    return;
                }
                piece = std::move(FToWrite.front());
                FToWrite.pop_front();
            }
            WritePiece(*piece);
            if (FReadAlong) {
                // After each piece the read-along thread learns how far the file has got.
                FReadAlong->InFile(FOut->InFile());
            }
            std::lock_guard lock(FLock);
            // The budget comes back only once the bytes are in the archive, which is what Enqueue
            // waits on.
            FBytesInFlight -= piece->Budget;
            FChanged.notify_all();
        }
    } catch (...) {
        Fail(std::current_exception());
    }
}

void TZipWriter::WritePiece(TPiece& piece) {
    TZipEntryProgress& p = *piece.Entry;
    TZipEntry& e = p.Entry;
    if (piece.First) {
        // A place holder of the final length, completed once sizes and CRC are known.
        e.Offset = FOut->Position();
        // Example: a 3 MiB file counts 4 pieces; the header gets 64-bit sizes if the file or its
        // deflate bound for that many pieces reaches Zip64Size, decided now because the header's
        // length cannot change later.
        const std::uint64_t pieces = e.Size / cPieceSize + 1;
        e.LocalZip64 = e.Size >= FLimits.Zip64Size ||
                       TDeflateStream::Bound(e.Size, pieces) >= FLimits.Zip64Size;
        FOut->Write(TZipRecords::LocalHeader(e));
        if (FReadAlong) {
            const bool deflated =
                p.Copied || e.Link ? e.Method == ZipFormat::cMethodDeflated : piece.Size > 0;
            FReadAlong->Started(deflated ? ZipFormat::cMethodDeflated : ZipFormat::cMethodStored,
                                FOut->Position());
        }
    }
    FOut->Write(piece.Output);
    // Combining with the piece's length keeps the entry's CRC exact over all its pieces in order.
    p.Crc = crc32_combine(p.Crc, piece.Crc, static_cast<z_off_t>(piece.Size));
    p.Size += piece.Size;
    p.CompressedSize += piece.Output.size();
    if (!piece.Last) {
        if (FOnWritten) {
            FOnWritten(piece.Size, false);
        }
        return;
    }
    // A header without 64-bit room cannot be patched to hold sizes that reached the limit, so a
    // file that grew past it is raised as changed.
    if (!e.LocalZip64 && (p.Size >= FLimits.Zip64Size || p.CompressedSize >= FLimits.Zip64Size)) {
        throw EMurnoError(TErrorKind::LocalFile, Texts::Packing::ChangedWhilePacked(p.ShownName));
    }
    TZipRecords::Complete(e, p.Size, static_cast<std::uint32_t>(p.Crc), p.CompressedSize, FLimits);
    // The completed header has the length of the placeholder, so it overwrites it in place.
    FOut->PatchAt(e.Offset, TZipRecords::LocalHeader(e));
    if (FReadAlong) {
        FReadAlong->Completed(p.CompressedSize);
    }
    FWritten.push_back(e);
    if (FOnWritten) {
        FOnWritten(piece.Size, true);
    }
}

void TZipWriter::Fail(std::exception_ptr error) {
    std::lock_guard lock(FLock);
    // Only the first error is kept, so the caller sees the cause and not a failure that followed
    // from the stop.
    if (!FError) {
        FError = std::move(error);
    }
    FStopping = true;
    FChanged.notify_all();
}

void TZipWriter::Stop() {
    {
        std::lock_guard lock(FLock);
        // With no threads, as on a second call such as the destructor's after Close, there is
        // nothing to do.
        if (FThreads.empty()) {
            return;
        }
        FStopping = true;  // after Close() nothing is left for the threads to do
        FChanged.notify_all();
    }
    for (std::thread& t : FThreads) {
        t.join();
    }
    FThreads.clear();
}
