/*
 * Byte-level text helpers that never consult the locale. They cover ASCII case folding, which
 * leaves every byte outside A-Z and a-z alone, and UTF-8 validation. They also cover percent
 * encoding over the unreserved set, line splitting, escaping of control characters and quoting for
 * a POSIX shell.
 */
#include "common/TText.h"

#include <algorithm>
#include <cstdint>

namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = TText::LowerAscii(c);
    // Any byte that is not a hex digit yields -1, which makes PercentDecode copy the '%'
    // unchanged.
    return (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
}

bool IsUnreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '~';
}

}  // namespace

char TText::LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

char TText::UpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string TText::LowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = LowerAscii(c);
    }
    return out;
}

std::string TText::UpperAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        c = UpperAscii(c);
    }
    return out;
}

bool TText::SameNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        // Only ASCII letters fold: "ABC" matches "abc", but letters outside ASCII must match byte
        // for byte.
        if (LowerAscii(a[i]) != LowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

bool TText::IsUtf8(std::string_view text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        uint32_t least = 0;
        uint32_t code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // The lead byte tells how many continuation bytes follow and the smallest code point that
        // form may carry. For example, 0xC3 starts a two-byte sequence worth at least 0x80.
        if ((lead & 0xE0) == 0xC0) {
            extra = 1, least = 0x80, code = lead & 0x1Fu;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, least = 0x800, code = lead & 0x0Fu;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, least = 0x10000, code = lead & 0x07u;
        } else {
            return false;
        }
        // Fewer than extra + 1 bytes left means a truncated sequence.
        if (text.size() - i <= extra) {
            return false;
        }
        for (size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3Fu);
        }
        // Rejects overlong forms (C0 80 decodes to 0, below 0x80), values past U+10FFFF and UTF-16
        // surrogates.
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

bool TText::IsAscii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

bool TText::HasControl(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            return true;
        }
    }
    return false;
}

std::string TText::PercentEncode(std::string_view text) {
    static constexpr char cHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Only letters, digits and -_.~ stay as they are. Every other byte becomes %XX in
        // upper-case hex: a space gives %20, and each byte of a multi-byte character is encoded on
        // its own.
        if (IsUnreserved(c)) {
            out += c;
        } else {
            const auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += cHex[byte >> 4];
            out += cHex[byte & 0x0F];
        }
    }
    return out;
}

std::string TText::PercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A '%' decodes only when two hex digits follow it: "%2f" gives '/', while "%zz" or a
        // trailing "%4" is copied as it stands.
        if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
            HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::vector<std::string> TText::SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') {
            continue;
        }
        lines.emplace_back(text.substr(start, i - start));
        // CR, LF and CR LF each end one line, so "a\r\nb\n" gives a and b, and "\n\n" gives two
        // empty lines.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
        }
        start = i + 1;
    }
    // Text after the last break becomes a line of its own; an empty text gives no lines.
    if (start < text.size()) {
        lines.emplace_back(text.substr(start));
    }
    return lines;
}

std::string TText::EscapedControls(std::string_view text, bool keepLineFeeds) {
    static constexpr char cHex[] = "0123456789abcdef";
    const auto append = [](std::string& out, const char* prefix, unsigned char byte) {
        out += prefix;
        out += cHex[byte >> 4];
        out += cHex[byte & 0x0F];
    };
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const unsigned char next =
            i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0u;
        // C0 controls and DEL become \x and two lower-case hex digits, so 0x1B gives \x1b; a line
        // feed stays as it is when keepLineFeeds is set.
        if ((byte < 0x20 && !(keepLineFeeds && byte == '\n')) || byte == 0x7F) {
            append(out, "\\x", byte);
        } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            append(out, "\\u00", next);
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string TText::ShellQuoted(std::string_view text) {
    const auto plain = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               std::string_view("_./:=@%+,-").find(c) != std::string_view::npos;
    };
    // Text made only of these characters needs no quotes. Empty text always gets them and comes
    // out as ''.
    if (!text.empty() && std::all_of(text.begin(), text.end(), plain)) {
        return std::string(text);
    }
    std::string out = "'";
    for (const char c : text) {
        // Inside single quotes only the quote itself is special. So it closes the quoting, adds an
        // escaped quote and reopens: it's becomes 'it'\''s'.
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}
