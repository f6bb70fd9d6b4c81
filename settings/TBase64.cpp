/*
 * Converts bytes to Base64 text and back: Encode works in groups of three bytes, DecodeLenient in
 * groups of four characters, and both use the alphabet table, whose index is the 6-bit value
 * SextetOf recovers.
 */
#include "settings/TBase64.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr char cAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The inverse of cAlphabet: a character's index there, or -1 for anything else, which
// DecodeLenient skips.
int SextetOf(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    if (c == '+') {
        return 62;
    }
    if (c == '/') {
        return 63;
    }
    return -1;
}

}  // namespace

std::string TBase64::Encode(const std::string& bytes) {
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const size_t n = std::min<size_t>(3, bytes.size() - i);
        uint32_t group = 0;
        for (size_t k = 0; k < 3; ++k) {
            group = group << 8 | (k < n ? static_cast<uint8_t>(bytes[i + k]) : 0u);
        }
        for (size_t k = 0; k < 4; ++k) {
            // A group of n bytes fills n+1 characters and pads the rest with "=": "Ma" (n = 2)
            // gives "TWE=".
            text += k <= n ? cAlphabet[(group >> (18 - 6 * k)) & 0x3F] : '=';
        }
    }
    return text;
}

std::string TBase64::DecodeLenient(const std::string& text) {
    std::string bytes;
    uint32_t group = 0;
    size_t count = 0;
    bool endedByPad = false;
    for (char c : text) {
        if (c == '=') {
            endedByPad = true;
            break;
        }
        const int sextet = SextetOf(c);
        if (sextet < 0) {
            continue;
        }
        group = group << 6 | static_cast<uint32_t>(sextet);
        if (++count == 4) {
            bytes += static_cast<char>(group >> 16);
            bytes += static_cast<char>(group >> 8);
            bytes += static_cast<char>(group);
            group = 0;
            count = 0;
        }
    }
    // The leftover sextets are shifted up as if zero-filled: "TWE" then "=" leaves count 3, a
    // 6-bit shift, and the two bytes "Ma".
    if (endedByPad && count >= 2) {
        group <<= 6 * (4 - count);
        bytes += static_cast<char>(group >> 16);
        if (count == 3) {
            bytes += static_cast<char>(group >> 8);
        }
    }
    return bytes;
}
