#pragma once

#include <string>

// An exclusive lock on a folder between processes, waited for and held while the object
// lives: writers of the files in one folder take turns. The system drops it when its holder
// ends, even when the holder is killed, and nothing is left on the disk.
class TFolderLock {
  public:
    // Waits for the lock; a folder that cannot be opened or locked leaves Held() false.
    explicit TFolderLock(const std::string& folder);
    ~TFolderLock();
    TFolderLock(const TFolderLock&) = delete;
    TFolderLock& operator=(const TFolderLock&) = delete;

    bool Held() const { return FHandle >= 0; }

  private:
    int FHandle = -1;
};
