/*
 * Parses the dump script's reply line by line: the first line must be exactly the head, and every
 * later line must be a key=value pair, or the whole body is rejected. Text and Number then read
 * the stored fields.
 */
#include "backup/restore/TRestoreReply.h"

#include <charconv>

std::optional<TRestoreReply> TRestoreReply::Read(std::string_view body) {
    TRestoreReply reply;
    bool head = true;
    while (!body.empty()) {
        const size_t end = body.find('\n');
        std::string_view line = body.substr(0, end);
        // A last line with no newline is still read, and a trailing newline adds no empty line.
        body = end == std::string_view::npos ? std::string_view() : body.substr(end + 1);
        // Tolerates CRLF line ends.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (head) {
            if (line != cHead) {
                return std::nullopt;
            }
            head = false;
            continue;
        }
        const size_t equals = line.find('=');
        // An empty line after the head, or one with an empty key, rejects the whole reply.
        if (equals == std::string_view::npos || equals == 0) {
            return std::nullopt;
        }
        // A key that repeats keeps its first value.
        reply.FFields.emplace(std::string(line.substr(0, equals)),
                              std::string(line.substr(equals + 1)));
    }
    // An empty body never reaches the head.
    if (head) {
        return std::nullopt;
    }
    return reply;
}

std::string TRestoreReply::Text(const std::string& key) const {
    const auto found = FFields.find(key);
    return found == FFields.end() ? std::string() : found->second;
}

std::optional<long long> TRestoreReply::Number(const std::string& key) const {
    const std::string text = Text(key);
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "", "12x" and "-3" all give nothing; from_chars also refuses a leading "+" or spaces.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0) {
        return std::nullopt;
    }
    return value;
}
