#pragma once

#include <gtest/gtest.h>

#include <string>

// Compares two secrets without printing either of them when they differ: only lengths and
// the first differing offset reach the test output.
::testing::AssertionResult SameSecret(const std::string& actual, const std::string& expected);
