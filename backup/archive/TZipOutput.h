#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The archive file being written: buffered appends, and patches of bytes already written
// (the local headers, once an entry's sizes and CRC are known). Every failure to write is
// raised as "Stream write error" with the path and the system's reason (TLocalFailure). The
// destructor hands over what is still buffered, so an archive broken off by an error keeps
// everything written before it.
class TZipOutput {
  public:
    // Creates or truncates the file; failure raises "Unable to create file" + quoted path and
    // the system's reason.
    explicit TZipOutput(const std::string& path);
    ~TZipOutput();
    TZipOutput(const TZipOutput&) = delete;
    TZipOutput& operator=(const TZipOutput&) = delete;

    void Write(const void* data, std::size_t size);
    void Write(const std::vector<std::uint8_t>& bytes) { Write(bytes.data(), bytes.size()); }
    // Overwrites bytes at an earlier position; the append position does not move.
    void PatchAt(std::uint64_t position, const std::vector<std::uint8_t>& bytes);
    // Number of bytes in the file, buffered ones included.
    std::uint64_t Position() const { return FPosition; }
    // Bytes before this position are in the file, where another handle can read them.
    std::uint64_t InFile() const { return FBufferStart; }
    // Hands what is buffered to the file.
    void Flush();
    // Writes out the rest, waits until it is on the disk and closes the file.
    void Close();

  private:
    void WriteAt(std::uint64_t position, const std::uint8_t* data, std::size_t size);
    [[noreturn]] void WriteError(int error) const;

    std::string FPath;
    int FHandle = -1;
    std::uint64_t FPosition = 0;
    std::uint64_t FBufferStart = 0;
    std::vector<std::uint8_t> FBuffer;
};
