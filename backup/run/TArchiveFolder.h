#pragma once

#include <string>

#include "backup/base/TReporter.h"

// The folder that receives the run's archive, checked before anything is asked of the host:
// a folder inside the temporary download folder (wiped after every run), a folder where no
// file can be made, or an FTP user name that cannot stand in a file name end the run before
// a dump exists. Temporary archives that a killed run left there are removed by the next
// run, which holds the one-backup lock.
class TArchiveFolder {
  public:
    // folder: where the archive goes; tmpDir: the run's temporary download folder.
    // Throws EMurnoError (Settings, LocalPermission, LocalFile or DiskFull).
    static void Check(const std::string& folder, const std::string& tmpDir,
                      const std::string& ftpUserName);
    // Removes the temporary archives of interrupted runs from folder, each with a log line.
    // Only the names that the archive writer gives its temporary files are touched, and only
    // regular files.
    static void RemoveStaleTemporaries(const std::string& folder, TReporter& reporter);
    // True for a name the archive writer gives its temporary files (".murno-XXXXXX.tmp").
    static bool IsTemporaryName(const std::string& fileName);
};
