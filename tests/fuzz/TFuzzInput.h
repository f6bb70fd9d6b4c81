#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One fuzz input taken apart: targets that need several strings read them separated by NUL
// bytes, so every byte value but NUL still reaches each part.
class TFuzzInput {
  public:
    TFuzzInput(const uint8_t* data, size_t size)
        : FBytes(reinterpret_cast<const char*>(data), size) {}

    const std::string& Bytes() const { return FBytes; }

    // Exactly count parts; the last one keeps any further NUL bytes, missing ones are empty.
    std::vector<std::string> Parts(size_t count) const {
        std::vector<std::string> parts;
        std::string_view rest = FBytes;
        while (parts.size() + 1 < count) {
            const size_t nul = rest.find('\0');
            parts.emplace_back(rest.substr(0, nul));
            rest = nul == std::string_view::npos ? std::string_view() : rest.substr(nul + 1);
        }
        parts.emplace_back(rest);
        return parts;
    }

  private:
    std::string FBytes;
};
