#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "backup/archive/TZipReadBack.h"
#include "backup/archive/TZipRecords.h"

class TZipOutput;
class TZipReadAlong;
struct TZipEntryProgress;

// Writes one ZIP archive: a local header and the data of each entry in the order added,
// then the central directory and the end record. Files are deflated (raw, level 6) while
// they are read, empty files are stored. The data go straight into the archive and each
// local header is completed afterwards, so memory use does not depend on file sizes.
//
// The work runs on both cores: the thread that appends reads each file in pieces of 1 MiB
// (a small file is one piece), compression threads deflate the pieces, each with a stream of
// their own primed with the 32 KiB before its piece, and a writing thread puts them into the
// archive in order and joins their CRC-32s. At most cMaxBytesInFlight bytes of pieces are
// held at any time, whatever the size of the files.
class TZipWriter {
  public:
    // Returns true when the work is to stop; polled at least once per piece.
    using TCancelled = std::function<bool()>;
    // Called on the writing thread after each piece of an entry is in the archive: the
    // piece's bytes before compression, and whether the entry is now complete.
    using TOnWritten = std::function<void(std::uint64_t bytes, bool entryDone)>;

    explicit TZipWriter(std::string archivePath, TZipLimits limits = {}, TCancelled cancelled = {});
    // Stops the threads; the file keeps what was written.
    ~TZipWriter();
    TZipWriter(const TZipWriter&) = delete;
    TZipWriter& operator=(const TZipWriter&) = delete;

    // All at once: fileName is the file to read, entryName its name in the archive ("/"
    // between folders), shownName how error messages name it. Write() creates the archive
    // (replacing a file of that name), looks every file up, then writes every entry.
    void Add(const std::string& fileName, const std::string& entryName,
             const std::string& shownName);
    void Write();

    // Entry by entry, from one thread: Open() creates the archive, Append() looks one file up
    // and reads it into pieces (it waits while too much is in flight), Close() waits for the
    // last entry, writes the central directory and closes the file. Each raises the first
    // failure of the work so far; a cancel is raised as ECancelled.
    void Open();
    void Append(const std::string& fileName, const std::string& entryName,
                const std::string& shownName);
    // An entry of another archive written here (TZipDirectory), under entryName: its data go
    // in as they are, with its time, CRC and sizes; only the read-back inflates them.
    void AppendCopy(const std::string& archivePath, const TZipEntry& source,
                    const std::string& entryName, const std::string& shownName);
    // Whether AppendCopy takes the entry: the method this writer gives an entry of its size.
    static bool CanCopy(const TZipEntry& e);
    // Returns the entries as written.
    std::vector<TZipEntry> Close();
    // From any thread: the work stops soon, Append() and Close() raise ECancelled.
    void Cancel();

    // Before Open(): how far the writing has got is told to onWritten.
    void SetOnWritten(TOnWritten onWritten) { FOnWritten = std::move(onWritten); }
    // Before Open(): each entry's data are read back from the file on a thread of their own
    // while later entries are written (TZipReadAlong); Close() waits for the last of them.
    void ReadAlong() { FReadAlongWanted = true; }
    // After Close(), when ReadAlong() was asked for: one record per entry, for
    // TZipReadBack::Verify.
    const std::vector<TZipDataRead>& DataRead() const { return FDataRead; }

    // A file's size and time and its entry's flags, as the headers will show them; raises
    // "File ... does not exist." when there is no such file.
    static TZipEntry LookUp(const std::string& fileName, const std::string& entryName,
                            const std::string& shownName);

  private:
    struct TPiece;
    struct TSource {
        std::string FileName;
        std::string EntryName;
        std::string ShownName;
    };

    void ThrowIfStopped();
    // A link's entry: its target, stored in one piece.
    void AppendLink(const std::string& fileName, const std::string& shownName,
                    const std::shared_ptr<TZipEntryProgress>& progress);
    void Enqueue(std::shared_ptr<TPiece> piece);
    void Compressing();
    void Writing();
    void WritePiece(TPiece& piece);
    void Fail(std::exception_ptr error);
    void Stop();

    std::string FArchivePath;
    TZipLimits FLimits;
    TCancelled FCancelled;
    TOnWritten FOnWritten;
    std::vector<TSource> FSources;

    std::unique_ptr<TZipOutput> FOut;
    bool FReadAlongWanted = false;
    std::unique_ptr<TZipReadAlong> FReadAlong;  // its calls come from the writing thread
    std::vector<TZipDataRead> FDataRead;
    std::vector<TZipEntry> FWritten;  // the writing thread's until it has ended

    std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<std::shared_ptr<TPiece>> FToCompress;
    std::deque<std::shared_ptr<TPiece>> FToWrite;
    std::size_t FBytesInFlight = 0;
    bool FNoMorePieces = false;
    bool FStopping = false;
    bool FWriterDone = false;
    std::exception_ptr FError;
    std::vector<std::thread> FThreads;
};
