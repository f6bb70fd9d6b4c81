#include "backup/run/TLogText.h"

namespace {

constexpr char cHex[] = "0123456789abcdef";

void AppendHex(std::string& out, const char* prefix, unsigned char byte) {
    out += prefix;
    out += cHex[byte >> 4];
    out += cHex[byte & 0x0F];
}

// Escapes C0 controls (but the line feed when keepLineFeed), DEL and the C1 controls
// U+0080–U+009F, which some terminals obey like ESC.
std::string EscapedControls(std::string_view text, bool keepLineFeed) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const unsigned char next =
            i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0u;
        if ((byte < 0x20 && !(keepLineFeed && byte == '\n')) || byte == 0x7F) {
            AppendHex(out, "\\x", byte);
        } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            AppendHex(out, "\\u00", next);
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

std::string TLogText::Escaped(std::string_view text) {
    return EscapedControls(text, true);
}

std::string TLogText::OneLine(std::string_view text) {
    return EscapedControls(text, false);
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
