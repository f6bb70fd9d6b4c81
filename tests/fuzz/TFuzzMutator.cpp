/*
 * Each mutant comes from a generator seeded only by its run number, so one run replays from the
 * same seeds alone. Mutant picks a seed, splices it with a second one time in eight, and applies
 * one to eight edits through Edit and InterestingByte. It then cuts the result to 4096 bytes.
 */
#include "TFuzzMutator.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

namespace {

// Longer inputs find nothing the parsers do not meet at this size and slow every run.
constexpr size_t cMaxLength = 4096;

// Returns a value in [0, bound); a bound of 0 gives 0, so an empty input's size can be passed.
size_t Below(std::mt19937_64& random, size_t bound) {
    return bound == 0 ? 0 : static_cast<size_t>(random() % bound);
}

}  // namespace

TFuzzMutator::TFuzzMutator(std::vector<std::string> seeds) : FSeeds(std::move(seeds)) {
    // One empty seed stands in for none, so FSeeds always has an element to pick.
    if (FSeeds.empty()) {
        FSeeds.emplace_back();
    }
}

std::string TFuzzMutator::Mutant(uint64_t run) {
    std::mt19937_64 random(run * 0x9E3779B97F4A7C15ULL + 1);
    std::string input = FSeeds[Below(random, FSeeds.size())];
    if (Below(random, 8) == 0) {
        const std::string& other = FSeeds[Below(random, FSeeds.size())];
        // Joins a prefix of 0 to all of input's bytes with a suffix of other; the +1 bounds let
        // either part be empty or whole.
        input = input.substr(0, Below(random, input.size() + 1)) +
                other.substr(Below(random, other.size() + 1));
    }
    const size_t edits = 1 + Below(random, 8);
    for (size_t i = 0; i < edits; ++i) {
        Edit(input, random);
    }
    // A repeat edit alone can add up to 64 * 32 = 2048 bytes, so the result is cut back.
    if (input.size() > cMaxLength) {
        input.resize(cMaxLength);
    }
    return input;
}

void TFuzzMutator::Edit(std::string& input, std::mt19937_64& random) const {
    static constexpr std::array<std::string_view, 10> cTokens = {
        "\r\n", "\xEF\xBB\xBF", "%00", "[", "]", "; ", "=", "://", "-> ", "<DIR>"};
    // at runs up to input.size(), so inserts can append; erase and resize at the end then change
    // nothing.
    const size_t at = Below(random, input.size() + 1);
    switch (Below(random, 7)) {
        case 0:  // flip one bit
            if (!input.empty()) {
                input[Below(random, input.size())] ^= static_cast<char>(1 << Below(random, 8));
            }
            break;
        case 1:
            input.insert(at, 1, InterestingByte(random));
            break;
        case 2:
            input.erase(at, 1 + Below(random, 16));
            break;
        case 3:  // repeat a piece: long names, many lines
            if (!input.empty()) {
                const size_t from = Below(random, input.size());
                const std::string piece = input.substr(from, 1 + Below(random, 64));
                for (size_t n = 1 + Below(random, 32); n > 0; --n) {
                    input.insert(std::min(at, input.size()), piece);
                }
            }
            break;
        case 4:
            input.insert(at, cTokens[Below(random, cTokens.size())]);
            break;
        case 5:
            if (!input.empty()) {
                input[Below(random, input.size())] = InterestingByte(random);
            }
            break;
        default:  // cut the input short
            input.resize(at);
            break;
    }
}

char TFuzzMutator::InterestingByte(std::mt19937_64& random) {
    static constexpr std::string_view cBytes("\0\r\n \t;:=[]/@#?%\"'\x7F\x80\xFF", 21);
    return Below(random, 2) == 0 ? cBytes[Below(random, cBytes.size())]
                                 : static_cast<char>(Below(random, 256));
}
