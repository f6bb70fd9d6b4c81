/*
 * Checks that a TZipDataMeter, fed an entry's data in pieces, reports the unpacked length and
 * CRC-32 or marks the data broken. Deflate builds one complete raw deflate stream with
 * TDeflateStream. Crc gives zlib's CRC-32. Measure feeds the bytes to a meter for one method and
 * reads Broken, Size and Crc after the last Feed. The table test runs every case at three piece
 * sizes, so a result must not depend on where the pieces split.
 */
#include "backup/archive/TZipDataMeter.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "backup/archive/TDeflateStream.h"
#include "support/TestData.h"

namespace {

// One piece with no preceding window, marked as the last, so the output is a finished stream.
std::vector<std::uint8_t> Deflate(const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> out;
    TDeflateStream().Compress({}, data, true, out);
    return out;
}

// crc32(0, nullptr, 0) gives the starting CRC value; crc32_z takes a size_t length, so the size
// needs no narrowing cast.
std::uint32_t Crc(const std::vector<std::uint8_t>& data) {
    return static_cast<std::uint32_t>(crc32_z(crc32(0, nullptr, 0), data.data(), data.size()));
}

struct TResult {
    bool Broken;
    std::uint64_t Size;
    std::uint32_t Crc;
};

// Feeds bytes in pieces of step (all at once when 0).
TResult Measure(std::uint16_t method, const std::vector<std::uint8_t>& bytes, std::size_t step) {
    TZipDataMeter meter(method);
    // With step 0, n is larger than the data, so the loop makes a single Feed; empty input makes
    // no Feed at all, so the meter's results then come from its state before any data.
    const std::size_t n = step == 0 ? bytes.size() + 1 : step;
    for (std::size_t at = 0; at < bytes.size(); at += n) {
        // The last piece is clipped to what is left; for example, 10 bytes at step 4 give pieces
        // of 4, 4 and 2.
        meter.Feed(std::span(bytes).subspan(at, std::min(n, bytes.size() - at)));
    }
    return {meter.Broken(), meter.Size(), meter.Crc()};
}

// Whatever the pieces the data come in, an intact entry gives its length and CRC-32, and data
// that are not what the method makes are broken.
TEST(TZipDataMeterTest, GivesLengthAndCrcOrFindsTheDataBroken) {
    const std::vector<std::uint8_t> text =
        AsBytes(Text(700000));  // inflates to several output blocks
    const std::vector<std::uint8_t> deflated = Deflate(text);
    std::vector<std::uint8_t> trailing = deflated;
    trailing.push_back(0);
    const std::vector<std::uint8_t> cut(deflated.begin(), deflated.end() - 1);
    std::vector<std::uint8_t> reserved = deflated;
    reserved[0] = 0xFF;  // a final block of the reserved type
    struct TCase {
        const char* Title;
        std::uint16_t Method;
        std::vector<std::uint8_t> Bytes;
        TResult Expected;
    };
    // Method 0 is stored and 8 is deflate. Empty stored data are intact with CRC 0, but empty
    // deflate data are expected to be broken, and a method other than these two is also broken.
    const std::vector<TCase> table = {
        {"deflated", 8, deflated, {false, text.size(), Crc(text)}},
        {"stored", 0, text, {false, text.size(), Crc(text)}},
        {"stored, empty", 0, {}, {false, 0, 0}},
        {"deflated, empty", 8, {}, {true, 0, 0}},
        {"a byte after the deflate stream", 8, trailing, {true, text.size(), Crc(text)}},
        {"deflate stream cut short", 8, cut, {true, 0, 0}},
        {"reserved block type", 8, reserved, {true, 0, 0}},
        {"unknown method", 12, deflated, {true, 0, 0}},
    };
    for (const TCase& c : table) {
        // Step 1 makes every byte a separate Feed, so the meter must carry its state across any
        // split.
        for (const std::size_t step : {std::size_t{0}, std::size_t{1}, std::size_t{4093}}) {
            SCOPED_TRACE(std::string(c.Title) + ", pieces of " + std::to_string(step));
            const TResult r = Measure(c.Method, c.Bytes, step);
            EXPECT_EQ(r.Broken, c.Expected.Broken);
            // Size and CRC are also checked for broken cases that expect a size, such as the
            // trailing byte, where the whole stream still inflates before the extra byte.
            if (!c.Expected.Broken || c.Expected.Size > 0) {
                EXPECT_EQ(r.Size, c.Expected.Size);
                EXPECT_EQ(r.Crc, c.Expected.Crc);
            }
        }
    }
}

}  // namespace
