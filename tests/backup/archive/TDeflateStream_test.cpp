#include "backup/archive/TDeflateStream.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <string>

namespace {

std::vector<std::uint8_t> Sample(std::size_t size, bool text, unsigned seed) {
    std::mt19937 gen(seed);
    std::vector<std::uint8_t> data(size);
    const std::string words = "<p>Řádek webové stránky, trochu textu a čísla 12345.</p>\n";
    for (std::size_t i = 0; i < size; ++i) {
        data[i] = text ? static_cast<std::uint8_t>(words[(i * 7 + gen() % 3) % words.size()])
                       : static_cast<std::uint8_t>(gen());
    }
    return data;
}

// Inflates a raw deflate stream that must end exactly at its last byte.
std::vector<std::uint8_t> Inflate(const std::vector<std::uint8_t>& deflated, std::size_t size) {
    z_stream z{};
    EXPECT_EQ(inflateInit2(&z, -MAX_WBITS), Z_OK);
    std::vector<std::uint8_t> out(size + 1);
    z.next_in = const_cast<std::uint8_t*>(deflated.data());
    z.avail_in = static_cast<uInt>(deflated.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    EXPECT_EQ(z.avail_in, 0u) << "bytes after the end of the deflate stream";
    out.resize(z.total_out);
    inflateEnd(&z);
    return out;
}

// Pieces made one by one, each primed with the window before it, joined into one stream.
TEST(TDeflateStreamTest, PiecesJoinIntoOneStream) {
    struct TCase {
        std::size_t Size;
        std::size_t Piece;
        bool Text;
    };
    const std::vector<TCase> table = {
        {1, 1, true},                          // one byte, one piece
        {100000, 100000, true},                // a small file whole
        {300000, 65536, true},                 // pieces longer than the window
        {300000, 16384, false},                // pieces shorter than the window, noise
        {3 * 1024 * 1024 + 7, 1 << 20, true},  // last piece short
        {3000, 1, true},                       // degenerate: one byte per piece
    };
    for (const TCase& c : table) {
        SCOPED_TRACE(std::to_string(c.Size) + "/" + std::to_string(c.Piece));
        const auto data = Sample(c.Size, c.Text, static_cast<unsigned>(c.Size));
        TDeflateStream stream;
        std::vector<std::uint8_t> joined;
        std::size_t pieces = 0;
        for (std::size_t at = 0; at < data.size(); at += c.Piece) {
            const std::size_t n = std::min(c.Piece, data.size() - at);
            const std::size_t back = std::min(at, TDeflateStream::cWindow);
            stream.Compress({data.data() + at - back, back}, {data.data() + at, n},
                            at + n == data.size(), joined);
            ++pieces;
        }
        EXPECT_EQ(Inflate(joined, data.size()), data);
        EXPECT_LE(joined.size(), TDeflateStream::Bound(data.size(), pieces));
        if (c.Text && c.Piece >= 16384) {
            // The primed window keeps text compressing as well as one stream would.
            std::vector<std::uint8_t> whole;
            stream.Compress({}, data, true, whole);
            EXPECT_LE(joined.size(), whole.size() + whole.size() / 100 + 16 * pieces);
        }
    }
}

// Data that do not shrink (random bytes, data compressed already) are recognised from
// samples and still come out as a valid stream of about their own size; data that shrink,
// and pieces too small to sample, are deflated.
TEST(TDeflateStreamTest, PiecesThatDoNotShrinkAreRecognisedAndStillInflate) {
    const auto text = Sample(1 << 20, true, 1);
    const auto noise = Sample(1 << 20, false, 2);
    std::vector<std::uint8_t> compressed(compressBound(static_cast<uLong>(text.size())));
    uLongf length = static_cast<uLongf>(compressed.size());
    ASSERT_EQ(
        compress2(compressed.data(), &length, text.data(), static_cast<uLong>(text.size()), 9),
        Z_OK);
    compressed.resize(length);
    std::vector<std::uint8_t> halfNoise = text;
    std::copy(noise.begin(), noise.begin() + (1 << 19), halfNoise.begin() + (1 << 19));
    struct TCase {
        const char* Name;
        std::vector<std::uint8_t> Data;
        bool Incompressible;
    };
    const TCase cases[] = {
        {"text", text, false},
        {"random", noise, true},
        {"compressed already", compressed, true},
        {"half text, half random", halfNoise, false},
        {"random but small", std::vector<std::uint8_t>(noise.begin(), noise.begin() + 10000),
         false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TDeflateStream stream;
        EXPECT_EQ(stream.Incompressible(c.Data), c.Incompressible);
        std::vector<std::uint8_t> out;
        stream.Compress({}, c.Data, true, out);
        EXPECT_EQ(Inflate(out, c.Data.size()), c.Data);
        EXPECT_LE(out.size(), TDeflateStream::Bound(c.Data.size(), 1));
        if (c.Incompressible) {
            EXPECT_LE(out.size(), c.Data.size() + c.Data.size() / 1000 + 16);
        }
    }
    // The text after random data in one stream: the level goes back for each piece.
    TDeflateStream stream;
    std::vector<std::uint8_t> out;
    stream.Compress({}, noise, false, out);
    const std::size_t afterNoise = out.size();
    stream.Compress(
        {noise.data() + noise.size() - TDeflateStream::cWindow, TDeflateStream::cWindow}, text,
        true, out);
    EXPECT_LT(out.size() - afterNoise, text.size() / 2);
    std::vector<std::uint8_t> both = noise;
    both.insert(both.end(), text.begin(), text.end());
    EXPECT_EQ(Inflate(out, both.size()), both);
}

}  // namespace
