/*
 * Converts between raw bytes and lowercase hexadecimal text, two digits per byte, so known-answer
 * tables can be written as readable strings.
 */
#include "HexText.h"

#include <stdexcept>

std::string FromHex(const std::string& hex) {
    if (hex.size() % 2 != 0) {
        throw std::invalid_argument("odd number of hex digits");
    }
    std::string bytes;
    for (size_t i = 0; i < hex.size(); i += 2) {
        // Each pair is parsed in base 16, e.g. "4f" gives byte 79.
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

std::string ToHex(const std::string& bytes) {
    static constexpr char cDigits[] = "0123456789abcdef";
    std::string hex;
    // Iterating as unsigned char keeps b >> 4 within 0..15 for bytes above 0x7F.
    for (unsigned char b : bytes) {
        hex += cDigits[b >> 4];
        hex += cDigits[b & 0x0F];
    }
    return hex;
}
