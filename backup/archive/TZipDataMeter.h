#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct z_stream_s;

// What an entry's data give when read back: fed the data bytes in order, inflates them
// (method 8) or takes them as they are (method 0), and counts the length and CRC-32 of the
// result. Broken() says that the data cannot be what the entry's method makes: a deflate
// stream that cannot be inflated, that ends before the last byte fed or that has not ended
// when Broken() is asked, or a method of another number. Memory does not grow with the data.
class TZipDataMeter {
  public:
    explicit TZipDataMeter(std::uint16_t method);
    ~TZipDataMeter();
    TZipDataMeter(const TZipDataMeter&) = delete;
    TZipDataMeter& operator=(const TZipDataMeter&) = delete;

    // After Broken() is true, further bytes change nothing.
    void Feed(std::span<const std::uint8_t> bytes);

    bool Broken() const;
    std::uint64_t Size() const { return FSize; }
    std::uint32_t Crc() const { return static_cast<std::uint32_t>(FCrc); }

  private:
    void Inflate(std::span<const std::uint8_t> bytes);

    bool FStored;
    bool FBroken = false;
    bool FEnded = false;
    std::unique_ptr<z_stream_s> FStream;  // deflated data only
    std::vector<std::uint8_t> FOut;
    std::uint64_t FSize = 0;
    unsigned long FCrc;
};
