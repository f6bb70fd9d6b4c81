#include "backup/archive/TArchiveStream.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "backup/archive/TArchiveName.h"
#include "backup/archive/TZipReadBack.h"
#include "backup/archive/TZipWriter.h"
#include "backup/base/ECancelled.h"
#include "common/EMurnoError.h"
#include "common/Paths.h"
#include "common/TDurableWrite.h"
#include "common/TErrnoKind.h"
#include "common/TLocalFailure.h"
#include "common/Texts.h"

namespace {

constexpr auto cPollInterval = std::chrono::milliseconds(50);

// A new, empty file of a name of its own in dir; "" when none can be made (errno says why).
std::string CreateTemporaryFile(const std::string& dir) {
    std::error_code ignored;  // a folder that cannot be made shows as a file that cannot be
    std::filesystem::create_directories(std::filesystem::u8path(dir), ignored);
    std::string name = IncludeTrailingDelimiter(dir) + ".murno-XXXXXX.tmp";
    const int fd = ::mkstemps(name.data(), 4);
    if (fd < 0) {
        return "";
    }
    ::close(fd);
    return name;
}

// Moves from to to without replacing a file there; false when to is taken.
bool RenameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno == EEXIST) {
        return false;
    }
    if (const int refused = errno; refused != EINVAL && refused != ENOSYS) {
        throw EMurnoError(TErrnoKind::Of(refused), Texts::Packing::UnableToCreate(to));
    }
    // A file system without the flag: a hard link fails on a taken name just as surely.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    if (errno == EEXIST) {
        return false;
    }
    // Nor links (FAT): the check and the move are apart, the best such a folder allows.
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::u8path(to), error)) {
        return false;
    }
    std::filesystem::rename(std::filesystem::u8path(from), std::filesystem::u8path(to), error);
    if (error) {
        throw EMurnoError(TErrnoKind::Of(error.value()), Texts::Packing::UnableToCreate(to));
    }
    return true;
}

// The archive's name, or the first numbered one ("-2", "-3", ...) that is free: an archive
// already there is never replaced.
std::string NameWithoutReplacing(const std::string& temporary, const std::string& archivePath) {
    constexpr int cMostNumbers = 1000;
    for (int number = 1; number <= cMostNumbers; ++number) {
        const std::string name = TArchiveName::Numbered(archivePath, number);
        if (RenameNoReplace(temporary, name)) {
            return name;
        }
    }
    throw EMurnoError(TErrorKind::LocalFile, Texts::Packing::UnableToCreate(archivePath));
}

}  // namespace

TArchiveStream::TArchiveStream(const std::string& archiveDir, TCancelled cancelled,
                               TZipLimits limits)
    : FCancelled(std::move(cancelled)), FTempPath(CreateTemporaryFile(archiveDir)) {
    if (FTempPath.empty()) {
        FCreateError = errno;
        return;
    }
    try {
        FWriter = std::make_unique<TZipWriter>(FTempPath, limits, FCancelled);
        FWriter->ReadAlong();
        FWriter->SetOnWritten(
            [this](std::uint64_t bytes, bool fileDone) { Written(bytes, fileDone); });
        FWriter->Open();
        FFeeder = std::thread(&TArchiveStream::Feeding, this);
    } catch (...) {
        Abort();
        throw;
    }
}

TArchiveStream::~TArchiveStream() {
    Abort();
}

void TArchiveStream::Add(const std::string& localPath, const std::string& relativeName) {
    Queue({localPath, relativeName, std::nullopt});
}

void TArchiveStream::AddCopy(const std::string& relativeName, TCopySource source) {
    Queue({"", relativeName, std::move(source)});
}

void TArchiveStream::Queue(TItem item) {
    std::unique_lock lock(FLock);
    ++FCount;
    if (!FWriter) {
        return;  // Finish() reports the archive that could not be created
    }
    while (!FAborted && (FQueue.size() >= cMaxQueued || FQueuedBytes >= cMaxQueuedBytes)) {
        FChanged.wait_for(lock, cPollInterval);
        lock.unlock();
        const bool cancelled = Cancelled();
        lock.lock();
        if (cancelled) {
            return;  // Finish() reports the cancel
        }
    }
    if (FAborted || FFinishing) {
        return;
    }
    FQueue.push_back(std::move(item));
    FQueuedBytes += FQueue.back().Bytes();
    FChanged.notify_all();
}

std::size_t TArchiveStream::Count() const {
    std::lock_guard lock(FLock);
    return FCount;
}

TArchiveStream::TPacked TArchiveStream::Watch(TOnPacked onPacked) {
    std::lock_guard lock(FWatchLock);
    FOnPacked = std::move(onPacked);
    return FPacked;
}

void TArchiveStream::Written(std::uint64_t bytes, bool fileDone) {
    std::lock_guard lock(FWatchLock);
    const auto added = static_cast<std::int64_t>(bytes);
    FPacked.Bytes += added;
    FPacked.Files += fileDone ? 1 : 0;
    if (fileDone && FRemovePacked && !FAppended.empty()) {
        FToRemove.push_back(std::move(FAppended.front()));
        FAppended.pop_front();
        FPackedChanged.notify_all();
    }
    if (FOnPacked) {
        FOnPacked(added, fileDone);
    }
}

std::string TArchiveStream::EntryName(const std::string& relativeName) {
    std::string name = relativeName;
    // Only the local system's own delimiter separates folders: on the others a backslash is
    // a byte of the name, as the server listed it.
    for (char& c : name) {
        if (c == PathDelimiter()) {
            c = '/';
        }
    }
    const std::size_t first = name.find_first_not_of('/');
    return first == std::string::npos ? std::string() : name.substr(first);
}

void TArchiveStream::Feeding() {
    for (;;) {
        TItem item;
        {
            std::unique_lock lock(FLock);
            FChanged.wait(lock, [&] { return FAborted || FFinishing || !FQueue.empty(); });
            if (FAborted || FQueue.empty()) {
                return;
            }
            item = std::move(FQueue.front());
            FQueue.pop_front();
            FQueuedBytes -= item.Bytes();
            FChanged.notify_all();
        }
        Pack(item);
    }
}

void TArchiveStream::Pack(const TItem& item) {
    const std::string entryName = EntryName(item.RelativeName);
    if (item.Copy) {
        if (FFailure || FMissing) {
            return;
        }
        if (FRemovePacked) {
            std::lock_guard lock(FWatchLock);
            FAppended.push_back("");  // nothing of it lies in the download folder
        }
        try {
            FWriter->AppendCopy(item.Copy->ArchivePath, item.Copy->Entry, entryName,
                                item.RelativeName);
        } catch (...) {
            FFailure = std::current_exception();
        }
        return;
    }
    // After a failure the files are only looked up: a sequential packing looks every file
    // up before it writes one, so a missing file is the failure it reports.
    try {
        TZipWriter::LookUp(item.LocalPath, entryName, item.RelativeName);
    } catch (...) {
        if (!FMissing) {
            FMissing = std::current_exception();
        }
        return;
    }
    if (FFailure || FMissing) {
        return;
    }
    if (FRemovePacked) {
        // Before Append(): the entry may be complete before Append() returns.
        std::lock_guard lock(FWatchLock);
        FAppended.push_back(item.LocalPath);
    }
    try {
        FWriter->Append(item.LocalPath, entryName, item.RelativeName);
    } catch (...) {
        FFailure = std::current_exception();
    }
}

void TArchiveStream::Removing() {
    for (;;) {
        std::string path;
        {
            std::unique_lock lock(FWatchLock);
            FPackedChanged.wait(lock, [&] { return FStopRemoving || !FToRemove.empty(); });
            if (FToRemove.empty() || (FStopRemoving && !FDrainRemoving)) {
                return;
            }
            path = std::move(FToRemove.front());
            FToRemove.pop_front();
        }
        std::error_code ignored;  // a file left over goes with its folder
        if (!path.empty()) {
            std::filesystem::remove(std::filesystem::u8path(path), ignored);
        }
    }
}

void TArchiveStream::StopRemoving(bool drain) noexcept {
    {
        std::lock_guard lock(FWatchLock);
        FStopRemoving = true;
        FDrainRemoving = drain;
        FPackedChanged.notify_all();
    }
    if (FRemover.joinable()) {
        FRemover.join();
    }
}

std::string TArchiveStream::Finish(const std::string& archivePath) {
    try {
        if (!FWriter) {
            throw TLocalFailure::Of(FCreateError, Texts::Packing::cUnableToCreate, archivePath);
        }
        {
            std::lock_guard lock(FLock);
            FFinishing = true;
            FChanged.notify_all();
        }
        if (FRemovePacked) {
            FRemover = std::thread(&TArchiveStream::Removing, this);
        }
        FFeeder.join();
        if (Cancelled()) {
            throw ECancelled(Texts::Packing::cCancelled);
        }
        if (FMissing) {
            std::rethrow_exception(FMissing);
        }
        if (FFailure) {
            std::rethrow_exception(FFailure);
        }
        const std::vector<TZipEntry> written = FWriter->Close();
        const std::vector<TZipDataRead> dataRead = FWriter->DataRead();
        FWriter.reset();
        TZipReadBack::Verify(FTempPath, archivePath, written, FCancelled, dataRead);
        const std::string named = NameWithoutReplacing(FTempPath, archivePath);
        TDurableWrite::SyncFolder(std::filesystem::u8path(named).parent_path().string());
        StopRemoving(true);
        std::lock_guard lock(FLock);
        FFinished = true;
        return named;
    } catch (...) {
        Abort();
        throw;
    }
}

void TArchiveStream::Abort() noexcept {
    {
        std::lock_guard lock(FLock);
        if (FFinished) {
            return;
        }
        FAborted = true;
        FChanged.notify_all();
        if (FWriter) {
            FWriter->Cancel();  // the feeder may be inside a large file
        }
    }
    if (FFeeder.joinable()) {
        FFeeder.join();
    }
    StopRemoving(false);  // what is left goes with its folder
    FWriter.reset();      // stops its threads and closes the file
    if (!FTempPath.empty()) {
        std::error_code ignored;
        std::filesystem::remove(std::filesystem::u8path(FTempPath), ignored);
    }
}
