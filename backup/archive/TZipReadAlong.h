#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "backup/archive/TZipReadBack.h"

// Reads each entry's data back from the archive file on a thread of its own while later
// entries are still being compressed and written, so that the check after writing need not
// read and inflate the whole archive once it is complete (TZipReadBack::Verify takes the
// records instead). The data are read from the file only, never taken from the writer: the
// writer says where each entry's data begin, how far the file holds what it wrote, and where
// each entry ends. Reads in blocks, so memory does not grow with the entries.
class TZipReadAlong {
  public:
    using TCancelled = std::function<bool()>;

    // Raises "Stream read error" when the file cannot be opened for reading.
    explicit TZipReadAlong(const std::string& path);
    ~TZipReadAlong();  // stops the thread
    TZipReadAlong(const TZipReadAlong&) = delete;
    TZipReadAlong& operator=(const TZipReadAlong&) = delete;

    // From the writing thread, in the order of the archive: an entry's data begin at
    // dataStart and are of method; they end after compressedSize bytes; the bytes before
    // position are in the file (not in a buffer of the writer).
    void Started(std::uint16_t method, std::uint64_t dataStart);
    void Completed(std::uint64_t compressedSize);
    void InFile(std::uint64_t position);

    // Once the last entry is complete: waits until every entry has been read back; returns
    // one record per entry. Raises a failure to read the file, and ECancelled when cancelled
    // returns true (polled while waiting).
    std::vector<TZipDataRead> Finish(const TCancelled& cancelled);

  private:
    struct TEntry {
        std::uint16_t Method = 0;
        std::uint64_t DataStart = 0;
        std::uint64_t CompressedSize = 0;
        bool Complete = false;
    };

    void Reading();
    // The next block of the entry being read, after consumed bytes; empty once it is read.
    std::size_t NextBlock(const TEntry& entry, std::uint64_t consumed) const;
    void Read(std::uint64_t at, std::size_t n);

    int FHandle;
    std::vector<std::uint8_t> FBlock;  // the reading thread's

    std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<TEntry> FEntries;      // the entries not yet read back, in order
    std::vector<TZipDataRead> FRead;  // one per entry read back, in order
    std::uint64_t FInFile = 0;
    bool FStopping = false;
    std::exception_ptr FError;
    std::thread FThread;
};
