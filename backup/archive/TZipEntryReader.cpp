/*
 * Streams the uncompressed bytes of one archive entry. The constructor opens the archive, checks
 * the local header's signature, finds where the data begin and sets up a raw inflate stream for
 * deflated entries. Each Read pulls compressed bytes through a 256 KiB buffer and inflates or
 * copies them into the caller's buffer. It also keeps the CRC-32 and length of what it gave and
 * compares both with the entry at the end. Any failure raises the same error naming the entry.
 */
#include "backup/archive/TZipEntryReader.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>

#include "common/EMurnoError.h"
#include "common/Texts.h"

using namespace ZipFormat;

namespace {

constexpr std::size_t cBlock = 256 * 1024;

bool ReadAt(int fd, std::uint64_t at, std::uint8_t* data, std::size_t size) {
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t n =
            ::pread(fd, data + filled, size - filled, static_cast<off_t>(at + filled));
        if (n <= 0) {
            return false;
        }
        filled += static_cast<std::size_t>(n);
    }
    return true;
}

std::uint16_t U16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}

}  // namespace

TZipEntryReader::TZipEntryReader(const std::string& archivePath, const TZipEntry& entry)
    : FPath(archivePath), FEntry(entry), FCrc(crc32(0L, Z_NULL, 0)) {
    FHandle = ::open(archivePath.c_str(), O_RDONLY | O_CLOEXEC);
    std::uint8_t header[cLocalHeaderSize];
    if (FHandle < 0 || !ReadAt(FHandle, entry.Offset, header, sizeof header) ||
        (header[0] | header[1] << 8 | header[2] << 16 |
         static_cast<std::uint32_t>(header[3]) << 24) != cLocalSignature) {
        Broken();
    }
    // The data start after the local header's own name and extra fields, whose lengths may differ
    // from the central record's.
    FAt = entry.Offset + cLocalHeaderSize + U16(header + cLocalNameLengthAt) +
          U16(header + cLocalExtraLengthAt);
    FLeft = entry.CompressedSize;
    if (entry.Method == cMethodDeflated) {
        FStream = std::make_unique<z_stream_s>();
        if (inflateInit2(FStream.get(), -MAX_WBITS) != Z_OK) {
            FStream.reset();
            Broken();
        }
    } else if (entry.Method != cMethodStored) {
        Broken();
    }
}

TZipEntryReader::~TZipEntryReader() {
    if (FStream) {
        inflateEnd(FStream.get());
    }
    if (FHandle >= 0) {
        ::close(FHandle);
    }
}

void TZipEntryReader::Broken() const {
    throw EMurnoError(TErrorKind::LocalFile, Texts::Restore::ArchiveEntryBroken(FEntry.Name));
}

// Returns false only once every compressed byte has been read; a short read raises instead. Each
// call replaces the buffer's contents and resets FInUsed.
bool TZipEntryReader::Fill() {
    if (FLeft == 0) {
        return false;
    }
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(FLeft, cBlock));
    FIn.resize(n);
    if (!ReadAt(FHandle, FAt, FIn.data(), n)) {
        Broken();
    }
    FAt += n;
    FLeft -= n;
    FInUsed = 0;
    return true;
}

size_t TZipEntryReader::Read(char* buffer, size_t size) {
    size_t given = 0;
    // Loops until at least one byte is given or the entry ends, so a return of 0 means the end. A
    // Z_BUF_ERROR pass gives nothing, and the loop refills input.
    while (given == 0 && !FEnded) {
        if (FInUsed == FIn.size() && !Fill()) {
            // With no compressed bytes left, a deflated entry whose stream has not ended is
            // broken; a stored one is simply done.
            if (FStream) {
                Broken();  // the deflate stream has not ended
            }
            FEnded = true;
            break;
        }
        if (!FStream) {
            given = std::min(size, FIn.size() - FInUsed);
            std::copy_n(FIn.data() + FInUsed, given, buffer);
            FInUsed += given;
        } else {
            FStream->next_in = FIn.data() + FInUsed;
            FStream->avail_in = static_cast<uInt>(FIn.size() - FInUsed);
            FStream->next_out = reinterpret_cast<Bytef*>(buffer);
            FStream->avail_out = static_cast<uInt>(std::min<size_t>(size, cBlock));
            const uInt before = FStream->avail_out;
            const int rc = inflate(FStream.get(), Z_NO_FLUSH);
            FInUsed = FIn.size() - FStream->avail_in;
            given = before - FStream->avail_out;
            if (rc == Z_STREAM_END) {
                FEnded = true;
            } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
                Broken();
            }
        }
        FCrc = crc32(FCrc, reinterpret_cast<const Bytef*>(buffer), static_cast<uInt>(given));
        FSize += given;
    }
    // The output must match the entry's size and CRC. The deflate stream must also have ended
    // exactly at the last compressed byte, with none unread in the file or the buffer.
    if (FEnded &&
        (FSize != FEntry.Size || FCrc != FEntry.Crc || FLeft > 0 || FInUsed != FIn.size())) {
        Broken();
    }
    return given;
}
