/*
 * Reads the free space of the download and archive folders once, at construction, and then
 * compares each growing listed total against it. The download check throws DiskFull. The archive
 * check counts the listed bytes twice when DeviceOf finds both folders on one device, writes one
 * warning, and then stays silent through FWarned. A free value below zero means unknown and skips
 * that check.
 */
#include "backup/run/TDiskRoom.h"

#include <sys/stat.h>

#include <filesystem>

#include "common/EMurnoError.h"
#include "common/TLocalFailure.h"
#include "common/Texts.h"

namespace {

// The device of the folder, or of its nearest existing parent (the folder may not exist yet).
dev_t DeviceOf(const std::string& folder) {
    std::filesystem::path path = std::filesystem::u8path(folder);
    struct stat info {};
    // Walks up to the nearest ancestor that stat accepts; when even the root or an empty path
    // fails, the device is 0.
    while (::stat(path.c_str(), &info) != 0) {
        if (!path.has_relative_path()) {
            return 0;
        }
        path = path.parent_path();
    }
    return info.st_dev;
}

}  // namespace

TDiskRoom::TDiskRoom(const std::string& downloadDir, const std::string& archiveDir,
                     TReporter& reporter, TFreeBytes freeBytes)
    : FDownloadDir(downloadDir), FArchiveDir(archiveDir), FReporter(reporter) {
    if (!freeBytes) {
        freeBytes = &TLocalFailure::FreeBytes;
    }
    FDownloadFree = freeBytes(downloadDir);
    FArchiveFree = freeBytes(archiveDir);
    FSameDisk = DeviceOf(downloadDir) == DeviceOf(archiveDir);
}

void TDiskRoom::Listed(int64_t listedBytes) {
    if (FDownloadFree >= 0 && listedBytes > FDownloadFree) {
        throw EMurnoError(TErrorKind::DiskFull, Texts::Local::NoRoomForDownload(
                                                    FDownloadDir, listedBytes, FDownloadFree));
    }
    if (FWarned) {
        return;
    }
    // The archive's estimate comes on top of the download where both share one disk.
    const int64_t archiveNeed = FSameDisk ? 2 * listedBytes : listedBytes;
    const int64_t archiveFree = FSameDisk ? FDownloadFree : FArchiveFree;
    if (archiveFree >= 0 && archiveNeed > archiveFree) {
        FWarned = true;
        FReporter.WriteLine(Texts::Local::MayNotFitArchive(FArchiveDir, archiveNeed, archiveFree));
    }
}
