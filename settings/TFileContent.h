#pragma once

#include <string>

// Whole-file reading that tells a missing file apart from one that cannot be read.
class TFileContent {
  public:
    // False (content untouched) when nothing exists at path. Throws EMurnoError
    // "Unable to open file \"<path>\"" when something exists but cannot be read as a file.
    static bool ReadIfExists(const std::string& path, std::string& content);
};
