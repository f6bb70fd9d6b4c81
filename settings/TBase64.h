#pragma once

#include <string>

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks) with the forgiving
// decoder the password store needs.
class TBase64 {
  public:
    static std::string Encode(const std::string& bytes);
    // Skips every character outside the alphabet and "="; the first "=" ends the data.
    // Whole groups of four give three bytes; a final group of two or three characters
    // counts only when a "=" ended the data; a final single character never counts.
    static std::string DecodeLenient(const std::string& text);
};
