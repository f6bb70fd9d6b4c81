/*
 * Appends the archive through one buffer of up to 256 KiB that always holds the bytes from
 * FBufferStart to FPosition, so FBufferStart plus the buffer's size equals FPosition after every
 * call. Small appends gather in the buffer, and an append of at least a buffer's worth goes
 * straight to the file. Patches of earlier bytes are split between the file and the buffer. Every
 * write goes through WriteAt, which uses positioned writes, so the handle's own file offset never
 * matters. On success Close comes last; the destructor only flushes what is left and closes.
 */
#include "backup/archive/TZipOutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "common/EMurnoError.h"
#include "common/TLocalFailure.h"
#include "common/Texts.h"

namespace {

constexpr std::size_t cBufferSize = 256 * 1024;

}  // namespace

TZipOutput::TZipOutput(const std::string& path) : FPath(path) {
    FHandle = ::open(std::filesystem::u8path(path).c_str(),
                     O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (FHandle < 0) {
        throw TLocalFailure::Of(errno, Texts::Packing::cUnableToCreate, path);
    }
    FBuffer.reserve(cBufferSize);
}

TZipOutput::~TZipOutput() {
    if (FHandle < 0) {
        return;
    }
    try {
        Flush();
    } catch (const EMurnoError&) {
        // Already failing: the error that brought us here is the one to report.
    }
    ::close(FHandle);
}

void TZipOutput::Write(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // Flushing first keeps the buffer within cBufferSize and puts earlier bytes in the file before
    // a large block lands after them.
    if (FBuffer.size() + size > cBufferSize) {
        Flush();
    }
    if (size >= cBufferSize) {
        // The buffer is empty here: either the flush above emptied it, or it was empty and size
        // equals cBufferSize.
        WriteAt(FPosition, bytes, size);
        // The buffer restarts after the block, which keeps FBufferStart plus the buffer's size
        // equal to FPosition.
        FBufferStart = FPosition + size;
    } else {
        FBuffer.insert(FBuffer.end(), bytes, bytes + size);
    }
    FPosition += size;
}

void TZipOutput::PatchAt(std::uint64_t position, const std::vector<std::uint8_t>& bytes) {
    // The bytes may lie in the file, in the buffer, or across both.
    std::size_t inFile = 0;
    // The patch must end at or before Position(). Example: with FBufferStart 1000, 30 bytes at 990
    // put 10 bytes in the file and the other 20 at the start of the buffer.
    if (position < FBufferStart) {
        inFile = static_cast<std::size_t>(
            std::min<std::uint64_t>(bytes.size(), FBufferStart - position));
        WriteAt(position, bytes.data(), inFile);
    }
    if (inFile < bytes.size()) {
        const std::uint64_t at = position + inFile - FBufferStart;
        std::copy(bytes.begin() + inFile, bytes.end(), FBuffer.begin() + at);
    }
}

void TZipOutput::Close() {
    Flush();
    const int handle = FHandle;
    // Clearing the handle first keeps the destructor from flushing or closing it again when the
    // sync or the close fails.
    FHandle = -1;
    // On disk before the archive gets its name, so a power cut cannot leave a named archive
    // whose data never arrived.
    const int synced = ::fdatasync(handle) == 0 ? 0 : errno;
    const int closed = ::close(handle) == 0 ? 0 : errno;
    // A failed sync is reported in preference to a failed close.
    if (synced != 0 || closed != 0) {
        WriteError(synced != 0 ? synced : closed);
    }
}

void TZipOutput::Flush() {
    if (FBuffer.empty()) {
        return;
    }
    WriteAt(FBufferStart, FBuffer.data(), FBuffer.size());
    FBufferStart += FBuffer.size();
    FBuffer.clear();
}

void TZipOutput::WriteAt(std::uint64_t position, const std::uint8_t* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::pwrite(FHandle, data, size, static_cast<off_t>(position));
        // Interrupted writes are retried, and short writes carry on from the byte where they
        // stopped.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            WriteError(n < 0 ? errno : ENOSPC);  // nothing written and no reason: no room
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        position += static_cast<std::uint64_t>(n);
    }
}

void TZipOutput::WriteError(int error) const {
    throw TLocalFailure::Of(error, Texts::Packing::cWriteError, FPath);
}
