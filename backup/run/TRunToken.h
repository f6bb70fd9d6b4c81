#pragma once

#include <string>
#include <string_view>

// The token a run gives the dump script: the script ends the dump's name with it, so a run
// that stopped before the script's reply can still tell its own dump among others.
class TRunToken {
  public:
    static constexpr size_t cLength = 16;

    // cLength random lowercase letters and digits.
    static std::string New();
    // Whether name is a dump (or the script's unfinished ".part" of one) carrying token.
    static bool NamesDumpOf(std::string_view name, std::string_view token);
};
