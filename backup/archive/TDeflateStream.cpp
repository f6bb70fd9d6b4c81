#include "backup/archive/TDeflateStream.h"

#include <zlib.h>

#include <climits>

#include "common/EMurnoError.h"
#include "common/Texts.h"

namespace {

constexpr int cLevel = 6;
// Data that do not shrink (JPEG, PNG, ZIP, video, WOFF2, random) cost level 6 most of its
// time for nothing: a piece whose samples do not shrink at the fastest level by at least
// this share is written as stored blocks inside the same deflate stream.
constexpr int cSampleLevel = 1;
constexpr std::size_t cSampleSize = 4 * 1024;
constexpr std::size_t cSamples = 4;
constexpr std::size_t cSmallestSampled = cSampleSize * cSamples;
constexpr std::size_t cShrinkPercent = 3;
constexpr int cWindowBits = 15;
constexpr int cMemoryLevel = 8;
// Room added to the output whenever deflate fills it.
constexpr std::size_t cOutputStep = 64 * 1024;

[[noreturn]] void Refused(const char* call, int code, const z_stream& z) {
    throw EMurnoError(TErrorKind::Internal,
                      Texts::Packing::ZlibFailed(call, code, z.msg != nullptr ? z.msg : ""));
}

}  // namespace

TDeflateStream::TDeflateStream() : FStream(new z_stream{}), FSample(new z_stream{}) {
    if (deflateInit2(FSample, cSampleLevel, Z_DEFLATED, -cWindowBits, cMemoryLevel,
                     Z_DEFAULT_STRATEGY) != Z_OK) {
        const z_stream copy = *FSample;
        delete FSample;
        delete FStream;
        Refused("deflateInit2", Z_MEM_ERROR, copy);
    }
    const int code =
        deflateInit2(FStream, cLevel, Z_DEFLATED, -cWindowBits, cMemoryLevel, Z_DEFAULT_STRATEGY);
    if (code != Z_OK) {
        const z_stream copy = *FStream;
        delete FStream;
        Refused("deflateInit2", code, copy);
    }
}

TDeflateStream::~TDeflateStream() {
    deflateEnd(FStream);
    delete FStream;
    deflateEnd(FSample);
    delete FSample;
}

bool TDeflateStream::Incompressible(std::span<const std::uint8_t> input) {
    if (input.size() < cSmallestSampled) {
        return false;  // deflating a small piece costs no more than sampling it
    }
    z_stream& z = *FSample;
    std::uint8_t out[cSampleSize + 64];
    std::size_t packed = 0;
    const std::size_t step = (input.size() - cSampleSize) / (cSamples - 1);
    for (std::size_t i = 0; i < cSamples; ++i) {
        if (deflateReset(&z) != Z_OK) {
            return false;
        }
        z.next_in = const_cast<std::uint8_t*>(input.data() + i * step);
        z.avail_in = static_cast<uInt>(cSampleSize);
        z.next_out = out;
        z.avail_out = static_cast<uInt>(sizeof out);
        const int code = deflate(&z, Z_FINISH);
        if (code != Z_STREAM_END) {
            return false;  // a sample that did not fit did not shrink: deflate decides
        }
        packed += sizeof out - z.avail_out;
    }
    return packed * 100 >= cSampleSize * cSamples * (100 - cShrinkPercent);
}

void TDeflateStream::Compress(std::span<const std::uint8_t> dictionary,
                              std::span<const std::uint8_t> input, bool last,
                              std::vector<std::uint8_t>& out) {
    z_stream& z = *FStream;
    if (const int code = deflateReset(&z); code != Z_OK) {
        Refused("deflateReset", code, z);
    }
    // Set on a fresh stream, before any input: no data are flushed under the old level.
    const int level = Incompressible(input) ? Z_NO_COMPRESSION : cLevel;
    if (const int code = deflateParams(&z, level, Z_DEFAULT_STRATEGY); code != Z_OK) {
        Refused("deflateParams", code, z);
    }
    if (!dictionary.empty()) {
        const int code =
            deflateSetDictionary(&z, dictionary.data(), static_cast<uInt>(dictionary.size()));
        if (code != Z_OK) {
            Refused("deflateSetDictionary", code, z);
        }
    }
    if (input.size() > UINT_MAX) {
        Refused("deflate", Z_BUF_ERROR, z);  // pieces are far smaller; a caller's mistake
    }
    z.next_in = const_cast<std::uint8_t*>(input.data());  // zlib does not write through it
    z.avail_in = static_cast<uInt>(input.size());
    std::size_t used = out.size();
    out.resize(used + deflateBound(&z, static_cast<uLong>(input.size())) + 16);
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        if (out.size() - used < 16) {
            out.resize(out.size() + cOutputStep);
        }
        z.next_out = out.data() + used;
        z.avail_out = static_cast<uInt>(std::min<std::size_t>(out.size() - used, UINT_MAX));
        const uInt before = z.avail_out;
        const uInt inBefore = z.avail_in;
        const int code = deflate(&z, flush);
        used += before - z.avail_out;
        if (code == Z_STREAM_END) {
            break;
        }
        // Z_BUF_ERROR only says that this call could make no progress; a second call without
        // progress would loop for ever, so it ends the piece with an error.
        if (code != Z_OK && code != Z_BUF_ERROR) {
            Refused("deflate", code, z);
        }
        if (!last && z.avail_in == 0 && z.avail_out > 0) {
            break;  // the sync flush is complete
        }
        if (z.avail_out == before && z.avail_in == inBefore) {
            Refused("deflate", code, z);
        }
    }
    out.resize(used);
}

std::uint64_t TDeflateStream::Bound(std::uint64_t size, std::uint64_t pieces) {
    // zlib's bound for window 15 and memory level 8, plus each piece's own stored-block
    // markers and end bits.
    return size + (size >> 12) + (size >> 14) + (size >> 25) + 18 * (pieces + 1);
}
