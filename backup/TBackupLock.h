#pragma once

#include <string>

// The one-backup-at-a-time lock of a data folder: an exclusive lock on a file inside it,
// held for one run. The kernel drops it when its holder ends, even after a crash, so a
// killed run never blocks the next one. Two locks on the same folder conflict also inside
// one process.
class TBackupLock {
  public:
    // Takes the lock or throws EBackupRunning; EMurnoError when the lock file cannot be made.
    explicit TBackupLock(const std::string& appDataDir);
    ~TBackupLock();
    TBackupLock(const TBackupLock&) = delete;
    TBackupLock& operator=(const TBackupLock&) = delete;

  private:
    int FHandle = -1;
};
