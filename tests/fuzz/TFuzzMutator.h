#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

// Deterministic mutations of seed inputs for the plain driver: the same seeds and the same
// run number always give the same input, so a failure found in the test command can be
// replayed. It is no replacement for libFuzzer's coverage-guided search, only a fixed net.
class TFuzzMutator {
  public:
    explicit TFuzzMutator(std::vector<std::string> seeds);

    // The input of run number run: one to eight edits of one seed, sometimes spliced with
    // another.
    std::string Mutant(uint64_t run);

  private:
    void Edit(std::string& input, std::mt19937_64& random) const;
    // A byte that parsers of this program treat specially, or any byte.
    static char InterestingByte(std::mt19937_64& random);

    std::vector<std::string> FSeeds;
};
