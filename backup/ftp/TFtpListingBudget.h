#pragma once

#include <cstddef>

// The bounds of one listing as it arrives: a server that sends entries without end must not
// take the process's memory with it, however steadily the data flows.
class TFtpListingBudget {
  public:
    // Far above a hosting folder of a hundred thousand files, and together with the entries
    // parsed from them well below the memory a run may use.
    static constexpr size_t cMaxBytes = 16 * 1024 * 1024;
    static constexpr size_t cMaxLines = 200'000;

    // Counts a piece of the listing; false once the listing holds more than either bound.
    bool Take(const char* data, size_t bytes);

  private:
    size_t FBytes = 0;
    size_t FLines = 0;
};
