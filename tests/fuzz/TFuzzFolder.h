#pragma once

#include <filesystem>

// A private folder for targets that need files, made once per process in memory-backed
// storage when there is some (every run rewrites a file, durably) and removed at exit.
class TFuzzFolder {
  public:
    static const std::filesystem::path& Path();
};
