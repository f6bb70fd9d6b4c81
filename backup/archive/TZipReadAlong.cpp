/*
 * Follows the writer through the archive on one reading thread. The writer queues each entry with
 * Started, ends it with Completed and moves the limit of flushed bytes with InFile, each under
 * FLock with FChanged signalled. The thread reads the front entry's data from the file in blocks
 * of at most 1 MiB up to that limit and feeds them to a TZipDataMeter. Once a complete entry's
 * compressed size has been read, it appends a TZipDataRead to FRead and drops the entry. A failure
 * on the thread is kept in FError, which ends the thread, and Finish rethrows it on the caller's
 * thread.
 */
#include "backup/archive/TZipReadAlong.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>

#include "backup/archive/TZipDataMeter.h"
#include "backup/base/ECancelled.h"
#include "common/EMurnoError.h"
#include "common/Texts.h"

namespace {

constexpr std::size_t cBlock = 1024 * 1024;
constexpr auto cPollInterval = std::chrono::milliseconds(50);

}  // namespace

TZipReadAlong::TZipReadAlong(const std::string& path)
    : FHandle(::open(std::filesystem::u8path(path).c_str(), O_RDONLY | O_CLOEXEC)) {
    if (FHandle < 0) {
        throw EMurnoError(TErrorKind::LocalFile, Texts::Packing::cReadError);
    }
    FBlock.resize(cBlock);
    // The thread starts last, once FBlock has its size, because the thread reads into FBlock from
    // its first block on.
    FThread = std::thread(&TZipReadAlong::Reading, this);
}

TZipReadAlong::~TZipReadAlong() {
    {
        std::lock_guard lock(FLock);
        // Set under the lock so the thread's wait cannot miss it; the join then keeps the handle
        // open until the thread has left Reading.
        FStopping = true;
        FChanged.notify_all();
    }
    FThread.join();
    ::close(FHandle);
}

void TZipReadAlong::Started(std::uint16_t method, std::uint64_t dataStart) {
    std::lock_guard lock(FLock);
    FEntries.push_back({method, dataStart, 0, false});
    FChanged.notify_all();
}

void TZipReadAlong::Completed(std::uint64_t compressedSize) {
    std::lock_guard lock(FLock);
    // Completed acts on the entry last passed to Started, so the two calls must alternate in that
    // order.
    FEntries.back().CompressedSize = compressedSize;
    FEntries.back().Complete = true;
    FChanged.notify_all();
}

void TZipReadAlong::InFile(std::uint64_t position) {
    std::lock_guard lock(FLock);
    FInFile = position;
    FChanged.notify_all();
}

std::vector<TZipDataRead> TZipReadAlong::Finish(const TCancelled& cancelled) {
    std::unique_lock lock(FLock);
    while (!FError && !FEntries.empty()) {
        // The bounded wait polls cancelled every 50 ms even when nothing changes, and cancelled
        // runs with the lock released so the reading thread is not held up.
        FChanged.wait_for(lock, cPollInterval);
        lock.unlock();
        const bool stop = cancelled && cancelled();
        lock.lock();
        if (stop) {
            throw ECancelled(Texts::Packing::cCancelled);
        }
    }
    if (FError) {
        std::rethrow_exception(FError);
    }
    return FRead;
}

std::size_t TZipReadAlong::NextBlock(const TEntry& entry, std::uint64_t consumed) const {
    // While an entry is incomplete, everything in the file after its start is its data:
    // the writer starts the next entry only after this one is complete.
    std::uint64_t end = FInFile;
    // Example: DataStart 100, CompressedSize 5000, FInFile 3000 and 1000 bytes consumed give end
    // 3000, at 1100 and a block of 1900 bytes.
    if (entry.Complete) {
        end = std::min(end, entry.DataStart + entry.CompressedSize);
    }
    const std::uint64_t at = entry.DataStart + consumed;
    return end > at ? static_cast<std::size_t>(std::min<std::uint64_t>(cBlock, end - at)) : 0;
}

void TZipReadAlong::Reading() {
    try {
        std::unique_ptr<TZipDataMeter> meter;
        std::uint64_t consumed = 0;
        for (;;) {
            TEntry entry;
            std::size_t n = 0;
            {
                std::unique_lock lock(FLock);
                FChanged.wait(lock, [&] {
                    if (FStopping || FEntries.empty()) {
                        return FStopping;
                    }
                    const TEntry& e = FEntries.front();
                    return NextBlock(e, consumed) > 0 ||
                           (e.Complete && consumed == e.CompressedSize);
                });
                if (FStopping) {
                    return;
                }
                entry = FEntries.front();
                n = NextBlock(entry, consumed);
            }
            if (!meter) {
                // One meter per entry, made with that entry's method and dropped once the entry is
                // recorded.
                meter = std::make_unique<TZipDataMeter>(entry.Method);
            }
            if (n > 0) {
                // The file is read with the lock released, so the writer's calls are not blocked
                // meanwhile.
                Read(entry.DataStart + consumed, n);
                meter->Feed({FBlock.data(), n});
                consumed += n;
                continue;
            }
            const TZipDataRead read{entry.Method,  entry.DataStart, consumed,
                                    meter->Size(), meter->Crc(),    meter->Broken()};
            meter.reset();
            consumed = 0;
            std::lock_guard lock(FLock);
            FRead.push_back(read);
            FEntries.pop_front();
            FChanged.notify_all();
        }
    } catch (...) {
        std::lock_guard lock(FLock);
        FError = std::current_exception();
        FChanged.notify_all();
    }
}

void TZipReadAlong::Read(std::uint64_t at, std::size_t n) {
    std::size_t filled = 0;
    while (filled < n) {
        const ssize_t r =
            ::pread(FHandle, FBlock.data() + filled, n - filled, static_cast<off_t>(at + filled));
        if (r < 0 && errno == EINTR) {
            continue;
        }
        // End of file counts as a failure: the writer has said these bytes are already in the
        // file.
        if (r <= 0) {
            throw EMurnoError(TErrorKind::LocalFile, Texts::Packing::cReadError);
        }
        filled += static_cast<std::size_t>(r);
    }
}
