/*
 * Creates a unique folder with mkdtemp and removes it with everything in it on destruction.
 */
#include "TTempDir.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

TTempDir::TTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "murno-test-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in the string's own buffer, so pattern holds the created path
    // afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    FPath = pattern + "/";
}

TTempDir::~TTempDir() {
    std::error_code ignored;
    // Removal errors go into ignored, so the destructor never throws.
    std::filesystem::remove_all(FPath, ignored);
}
