#pragma once

#include <string>

// The password key lives in a file of its own beside the settings file, never in the
// binary and never in the settings file. Its bytes up to the first line end are the key.
class TPasswordKey {
  public:
    static constexpr size_t cGeneratedLength = 19;

    // The key held in keyFile, cut to 56 bytes; "" when the file does not exist. Throws
    // EMurnoError "Unable to open file \"<path>\"" when it exists but cannot be read, and a
    // message naming the file when its first line is empty.
    static std::string Load(const std::string& keyFile);
    // As Load, but a missing file is first created (mode 0600, written whole before it
    // appears) holding a fresh random key of printable ASCII characters. An existing file is
    // never replaced. Throws EMurnoError
    // "Unable to create file \"<path>\"" when the file cannot be made.
    static std::string LoadOrCreate(const std::string& keyFile);
};
