#pragma once

#include <string>

// Bytes <-> hexadecimal digits, for known-answer tables.
std::string FromHex(const std::string& hex);
std::string ToHex(const std::string& bytes);
