#pragma once

#include <string>

#include "common/TFileLock.h"

// The one-backup-at-a-time lock of a data folder: an exclusive lock on a file inside it,
// held for one run. A killed run never blocks the next one; two locks on the same folder
// conflict also inside one process.
class TBackupLock {
  public:
    // Takes the lock or throws EBackupRunning; EMurnoError when the lock file cannot be made.
    explicit TBackupLock(const std::string& appDataDir);

  private:
    TFileLock FLock;
};
