/*
 * Parses integer text by hand: TryParse reads blanks, sign and base prefix, then folds in digits
 * through DigitValue, checking the range after each one.
 */
#include "settings/TIntegerText.h"

#include <cstdint>

namespace {

int DigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'Z') {
        return c - 'A' + 10;
    }
    // 99 is at least every base used, so any character that is not a letter or digit fails the
    // digit check.
    return 99;
}

}  // namespace

bool TIntegerText::TryParse(const std::string& s, int& result) {
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) {
        ++i;
    }
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) {
        negative = s[i] == '-';
        ++i;
    }
    unsigned base = 10;
    if (i < s.size()) {
        if (s[i] == '$' || s[i] == 'x' || s[i] == 'X') {
            base = 16;
            ++i;
        } else if (s[i] == '%') {
            base = 2;
            ++i;
        } else if (s[i] == '&') {
            base = 8;
            ++i;
        } else if (s[i] == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
            base = 16;
            i += 2;
        }
    }
    // A text that is only blanks, a sign or a prefix, such as "-$", holds no digits and fails.
    if (i >= s.size()) {
        return false;
    }
    // Decimal must fit the signed range; other bases may use all 32 bits (two's complement).
    const uint64_t limit = base == 10 ? (negative ? 0x80000000ULL : 0x7FFFFFFFULL)
                                      : (negative ? 0x80000000ULL : 0xFFFFFFFFULL);
    uint64_t value = 0;
    for (; i < s.size(); ++i) {
        const int digit = DigitValue(s[i]);
        if (digit >= static_cast<int>(base)) {
            return false;
        }
        value = value * base + static_cast<unsigned>(digit);
        // Checked after each digit, value stays at most 0xFFFFFFFF before the next multiply, so
        // the uint64_t cannot wrap.
        if (value > limit) {
            return false;
        }
    }
    // "-$80000000" passes its limit and becomes INT_MIN; "$FFFFFFFF" becomes -1.
    const auto bits = static_cast<uint32_t>(negative ? (0 - value) : value);
    result = static_cast<int32_t>(bits);
    return true;
}
