/*
 * Compares two secret strings for gtest, reporting only their lengths and the first differing
 * offset on mismatch.
 */
#include "SecretMatch.h"

#include <algorithm>

::testing::AssertionResult SameSecret(const std::string& actual, const std::string& expected) {
    if (actual == expected) {
        return ::testing::AssertionSuccess();
    }
    // The four-iterator std::mismatch stops at the shorter string, so "abc" against "abcd" reports
    // offset 3.
    const auto mismatch =
        std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    return ::testing::AssertionFailure()
           << "secrets differ: lengths " << actual.size() << " and " << expected.size()
           << ", first difference at byte " << (mismatch.first - actual.begin());
}
