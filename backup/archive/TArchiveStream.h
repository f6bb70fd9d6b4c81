#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "backup/archive/TZipRecords.h"

class TZipWriter;

// An archive that files go into as they arrive. The files are compressed on a thread of
// its own (and both cores, see TZipWriter) into a temporary file in the archive's folder, and
// each entry's data are read back from that file while later entries are still compressed
// (TZipReadAlong); Finish() completes the archive, checks it (TZipReadBack: end records,
// central directory, local headers, and the data's records) and only then gives it its
// name. A failure,
// a cancel or Abort() removes the temporary file, so a *.zip of Murno's name is always
// complete. Nothing is logged here: the caller posts the packing lines when it chooses.
//
// Add() may be called from any one thread at a time (the order of the calls is the order of
// the entries); Finish() and Abort() from the owner's thread. Abort() may also run while
// another thread is inside Add(), which then returns at once.
class TArchiveStream {
  public:
    // Returns true when the run is cancelled; polled at least once per MiB of work.
    using TCancelled = std::function<bool()>;
    // Files and bytes (before compression) that are in the archive so far.
    struct TPacked {
        std::int64_t Files = 0;
        std::int64_t Bytes = 0;
    };
    // Told, on the writing thread, of each further piece in the archive: its bytes and
    // whether its file is now complete.
    using TOnPacked = std::function<void(std::int64_t bytes, bool fileDone)>;

    // archiveDir: the folder that will hold the archive (made if missing). A temporary file
    // that cannot be created is not raised here but by Finish(), under the archive's name.
    explicit TArchiveStream(const std::string& archiveDir, TCancelled cancelled = {},
                            TZipLimits limits = {});
    ~TArchiveStream();  // Abort() unless finished
    TArchiveStream(const TArchiveStream&) = delete;
    TArchiveStream& operator=(const TArchiveStream&) = delete;

    // localPath: the downloaded file; relativeName: its name below the download folder, as
    // the log shows it (either separator). The entry name is relativeName with "/" between
    // folders; messages quote relativeName. Returns once queued (waits only while
    // cMaxQueued names or cMaxQueuedBytes of them are waiting); failures of packing are held for
    // Finish().
    void Add(const std::string& localPath, const std::string& relativeName);
    // An entry of an earlier archive (TZipDirectory) whose data go in as they are.
    struct TCopySource {
        std::string ArchivePath;
        TZipEntry Entry;
    };
    // The same for an entry copied from an earlier archive under relativeName.
    void AddCopy(const std::string& relativeName, TCopySource source);
    // Number of Add() calls so far.
    std::size_t Count() const;
    // From now on onPacked follows the writing; returns what was packed before, so that
    // nothing is counted twice or missed.
    TPacked Watch(TOnPacked onPacked);

    // Waits for every entry, writes the central directory, reads the archive back and
    // renames it to archivePath, or where that name is taken to the first free numbered one
    // (TArchiveName::Numbered; nothing is ever replaced); returns the name it got.
    // Raises the failure a sequential packing would have raised first: a missing file
    // ("File ... does not exist.") before any other; ECancelled on a cancel. On any
    // failure the temporary file is gone before the error leaves.
    std::string Finish(const std::string& archivePath);
    // Stops the work and removes the temporary file; nothing happens after Finish().
    void Abort() noexcept;
    // From Finish() on, each file added is removed from the disk once its entry is in the
    // archive, beside the rest of the packing rather than after it: for files (a download
    // folder) that are of no use once packed, whatever the outcome. Before Finish() every
    // file stays, so that the caller may still look at them. Call before Finish().
    void RemovePackedFiles() { FRemovePacked = true; }

    // Where the archive is being written ("" when it could not be created).
    const std::string& TemporaryPath() const { return FTempPath; }
    // The entry name of a relative name: "/" between folders, no leading separator.
    static std::string EntryName(const std::string& relativeName);

    // Enough names that a large file at the head of the queue does not hold up the download
    // of the small files behind it, and few enough bytes of names whatever their length.
    static constexpr std::size_t cMaxQueued = 16384;
    static constexpr std::size_t cMaxQueuedBytes = 4 * 1024 * 1024;

  private:
    struct TItem {
        std::string LocalPath;
        std::string RelativeName;
        std::optional<TCopySource> Copy;
        std::size_t Bytes() const { return LocalPath.size() + RelativeName.size(); }
    };

    void Queue(TItem item);

    void Feeding();
    void Removing();
    // drain: the files of the entries complete so far are removed before it returns.
    void StopRemoving(bool drain) noexcept;
    void Written(std::uint64_t bytes, bool fileDone);
    void Pack(const TItem& item);
    bool Cancelled() const { return FCancelled && FCancelled(); }

    TCancelled FCancelled;
    std::string FTempPath;
    int FCreateError = 0;  // errno of a temporary file that could not be made
    std::unique_ptr<TZipWriter> FWriter;
    std::thread FFeeder;

    mutable std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<TItem> FQueue;
    std::size_t FQueuedBytes = 0;
    std::size_t FCount = 0;
    bool FFinishing = false;
    bool FAborted = false;
    bool FFinished = false;
    // The feeder's: the first missing file and the first other failure.
    std::exception_ptr FMissing;
    std::exception_ptr FFailure;

    std::mutex FWatchLock;  // the writing thread's counts and the watcher, the files to remove
    TPacked FPacked;
    TOnPacked FOnPacked;
    std::condition_variable FPackedChanged;
    std::atomic<bool> FRemovePacked = false;
    bool FStopRemoving = false;
    bool FDrainRemoving = false;
    std::deque<std::string> FAppended;  // local paths of the entries not yet complete
    std::deque<std::string> FToRemove;  // local paths of complete entries
    std::thread FRemover;
};
