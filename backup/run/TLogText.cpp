#include "backup/run/TLogText.h"

std::string TLogText::Escaped(std::string_view text) {
    static constexpr char cHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\n') || byte == 0x7F) {
            out += "\\x";
            out += cHex[byte >> 4];
            out += cHex[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

std::string TLogText::Lines(const std::string& stamp, std::string_view message) {
    if (message.empty()) {
        return "\n";
    }
    std::string text;
    text.reserve(message.size());
    for (size_t i = 0; i < message.size(); ++i) {
        if (message[i] == '\r') {
            text += '\n';
            if (i + 1 < message.size() && message[i + 1] == '\n') {
                ++i;
            }
        } else {
            text += message[i];
        }
    }
    return stamp + ": " + Escaped(text) + '\n';
}
