#pragma once

#include <string>

// Integer text as the settings file has always accepted it.
class TIntegerText {
  public:
    // Optional leading blanks or tabs, an optional sign, an optional base prefix ("$", "x",
    // "X", "0x", "0X" hexadecimal, "%" binary, "&" octal), digits and nothing else. Decimal
    // must fit 32 signed bits; other bases take up to 32 bits as two's complement. False,
    // with result untouched, for anything else.
    static bool TryParse(const std::string& text, int& result);
};
