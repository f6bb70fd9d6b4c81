#pragma once

#include <string>

#include "common/TErrorKind.h"

// An exclusive lock on a file between processes, held while the object lives. The system
// drops it when its holder ends, even when the holder is killed, so a dead holder never
// blocks the next one; two locks on one file conflict also inside one process.
//
// Not QLockFile: it keeps a holder's id in the file and guesses staleness, taking over any
// lock older than its stale-lock time (30 s by default) although the holder still runs, and
// trusting a process id that the system may have given to another program since.
class TFileLock {
  public:
    enum class TResult { Locked, Busy, OpenFailed, LockFailed };

    TFileLock() = default;
    ~TFileLock();
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;

    // Creates path when missing and takes the lock without waiting: Busy when another holder
    // has it. OpenFailed and LockFailed leave the reason in ErrorText(). The file stays on
    // the disk after the lock goes.
    TResult TryLock(const std::string& path);
    // The system's description of the last failure.
    const std::string& ErrorText() const { return FErrorText; }
    TErrorKind ErrorKind() const { return FErrorKind; }

  private:
    int FHandle = -1;
    std::string FErrorText;
    TErrorKind FErrorKind = TErrorKind::LocalFile;
};
