#pragma once

#include <string>

// Counts how often a file is replaced by a rename into its folder (the way every settings
// rewrite ends), from the moment of construction. Linux inotify.
class TRenameCounter {
  public:
    explicit TRenameCounter(const std::string& path);
    ~TRenameCounter();
    TRenameCounter(const TRenameCounter&) = delete;
    TRenameCounter& operator=(const TRenameCounter&) = delete;

    // The renames onto the file seen so far.
    int Count();

  private:
    int FFd = -1;
    std::string FName;
    int FCount = 0;
};
