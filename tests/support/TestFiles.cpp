/*
 * Small file helpers: a path under the source folder named by MURNO_SOURCE_DIR at compile time,
 * and whole-file binary reads and writes that throw std::runtime_error on failure.
 */
#include "TestFiles.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

std::string SourcePath(const std::string& relative) {
    return std::string(MURNO_SOURCE_DIR) + "/" + relative;
}

std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // One check covers both a failed open and a failed write, since writing to a stream that never
    // opened leaves it failed.
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}
