/*
 * Measures an entry's data as they are read back. The constructor picks either the stored path,
 * which takes the CRC-32 and length of the bytes themselves, or a raw inflate stream. Feed passes
 * bytes in order to one of them, and Size, Crc and Broken are read once every byte is fed.
 * Inflated output goes through one fixed 256 KiB buffer that is counted and then overwritten.
 */
#include "backup/archive/TZipDataMeter.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

#include "backup/archive/TZipRecords.h"
#include "common/EMurnoError.h"
#include "common/Texts.h"

namespace {

constexpr std::size_t cInflateBlock = 256 * 1024;

}  // namespace

TZipDataMeter::TZipDataMeter(std::uint16_t method)
    : FStored(method == ZipFormat::cMethodStored), FCrc(crc32(0, nullptr, 0)) {
    if (FStored) {
        return;
    }
    if (method != ZipFormat::cMethodDeflated) {
        FBroken = true;
        return;
    }
    FStream = std::make_unique<z_stream>();
    // A negative window size makes zlib take raw deflate data, with no zlib header or trailer, as
    // ZIP stores them.
    if (const int code = inflateInit2(FStream.get(), -MAX_WBITS); code != Z_OK) {
        FStream.reset();
        throw EMurnoError(TErrorKind::Internal,
                          Texts::Packing::ZlibFailed("inflateInit2", code, ""));
    }
    FOut.resize(cInflateBlock);
}

TZipDataMeter::~TZipDataMeter() {
    if (FStream) {
        inflateEnd(FStream.get());
    }
}

bool TZipDataMeter::Broken() const {
    // A deflate stream that has not reached its end marker counts as broken, so data cut short are
    // caught even though no byte failed to inflate.
    return FBroken || (FStream && !FEnded);
}

void TZipDataMeter::Feed(std::span<const std::uint8_t> bytes) {
    if (FBroken || bytes.empty()) {
        return;
    }
    if (FStored) {
        FCrc = crc32_z(FCrc, bytes.data(), bytes.size());
        FSize += bytes.size();
        return;
    }
    // Bytes after the end of the deflate stream are not part of it.
    FBroken = FEnded;
    for (std::size_t at = 0; !FBroken && at < bytes.size();) {
        // avail_in is a uInt, so a longer span is fed in pieces of at most UINT_MAX bytes.
        const std::size_t n = std::min<std::size_t>(bytes.size() - at, UINT_MAX);
        Inflate(bytes.subspan(at, n));
        at += n;
    }
}

void TZipDataMeter::Inflate(std::span<const std::uint8_t> bytes) {
    z_stream& z = *FStream;
    z.next_in = const_cast<std::uint8_t*>(bytes.data());  // zlib does not write through it
    z.avail_in = static_cast<uInt>(bytes.size());
    for (;;) {
        z.next_out = FOut.data();
        z.avail_out = static_cast<uInt>(FOut.size());
        const int code = inflate(&z, Z_NO_FLUSH);
        const std::size_t produced = FOut.size() - z.avail_out;
        FCrc = crc32_z(FCrc, FOut.data(), produced);
        FSize += produced;
        if (code == Z_STREAM_END) {
            FEnded = true;
            // Input left over when the stream ends means bytes after its end marker within this
            // piece.
            FBroken = z.avail_in != 0;
            return;
        }
        // Z_BUF_ERROR: no progress was possible, which with input left is a broken stream
        // and without it only asks for more.
        if (code == Z_BUF_ERROR && z.avail_in == 0) {
            return;
        }
        if (code != Z_OK) {
            FBroken = true;
            return;
        }
        // A full output buffer may leave inflated data pending inside zlib, so the loop runs again
        // until output room is left over.
        if (z.avail_in == 0 && z.avail_out != 0) {
            return;  // everything fed is inflated
        }
    }
}
