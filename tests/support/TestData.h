#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Bytes that do not compress and differ from position to position, the same for the same
// seed: a file put together at a wrong offset or from a wrong piece shows.
std::string Noise(std::size_t size, unsigned seed);

// Lines of a Czech web page (UTF-8), compressing like a real page does; no two lines alike.
std::string Text(std::size_t size);

// Every byte value from 0 to 255 in order, rounds times.
std::string AllByteValues(int rounds);

std::vector<std::uint8_t> AsBytes(const std::string& text);
