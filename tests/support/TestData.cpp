/*
 * Generates repeatable test content: seeded random bytes, compressible UTF-8 page text, and a
 * repeated sweep of every byte value. It also converts a string to a byte vector.
 */
#include "support/TestData.h"

#include <random>

std::string Noise(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random() & 0xFF);
    }
    return bytes;
}

std::string Text(std::size_t size) {
    std::string text;
    // The line numbers jump about, so that deflate cannot reduce the page to almost nothing.
    for (int line = 0; text.size() < size; ++line) {
        text += "<p>Řádek " + std::to_string(line * 7919 % 100003) + " webové stránky.</p>\n";
    }
    // Trims the last line so the result is exactly size bytes long.
    text.resize(size);
    return text;
}

std::string AllByteValues(int rounds) {
    std::string bytes;
    for (int round = 0; round < rounds; ++round) {
        for (int b = 0; b < 256; ++b) {
            bytes += static_cast<char>(b);
        }
    }
    return bytes;
}

std::vector<std::uint8_t> AsBytes(const std::string& text) {
    return {text.begin(), text.end()};
}
