#pragma once

#include <cstdio>
#include <cstdlib>

// A property of a fuzz target: when it does not hold, the run ends with abort(), which both
// libFuzzer and the plain driver report as a failure together with the input.
class TFuzzCheck {
  public:
    static void That(bool holds, const char* property) {
        if (!holds) {
            std::fprintf(stderr, "fuzz property broken: %s\n", property);
            std::abort();
        }
    }
};
