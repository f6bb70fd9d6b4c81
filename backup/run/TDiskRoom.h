#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "backup/base/TReporter.h"

// Whether the disk can hold the backup, asked as the walk lists the host's files rather than
// after the whole download: the download folder must take every listed byte, and the archive
// (estimated at the listed size: photos and archives do not shrink) needs as much again where
// it is written. A download folder too small ends the run at once (DiskFull); an archive that
// may not fit is said once as a warning, since compression may still make it fit.
class TDiskRoom {
  public:
    // Bytes free for the program in a folder; -1 when unknown.
    using TFreeBytes = std::function<int64_t(const std::string& folder)>;

    // The free space is read now, before anything is downloaded.
    TDiskRoom(const std::string& downloadDir, const std::string& archiveDir, TReporter& reporter,
              TFreeBytes freeBytes = {});

    // listedBytes: the bytes of every file listed so far. Throws EMurnoError (DiskFull).
    void Listed(int64_t listedBytes);

  private:
    std::string FDownloadDir;
    std::string FArchiveDir;
    TReporter& FReporter;
    int64_t FDownloadFree = -1;
    int64_t FArchiveFree = -1;
    bool FSameDisk = false;
    bool FWarned = false;
};
