/*
 * Checks TLocalTime: DayOfWeek counts from 0 for Sunday, and Now returns the local wall-clock time
 * with a millisecond field.
 */
#include "settings/TLocalTime.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

TEST(TLocalTime, DayOfWeekCountsFromSunday) {
    struct TCase {
        int Year, Month, Day, Expected;
    };
    // The cases cover the epoch day, a leap day and the day after it, and 2100-03-01, which
    // follows a non-leap February (2100 is not a leap year) and is a Monday, giving 1.
    const std::vector<TCase> table = {
        {2024, 7, 2, 2}, {2000, 1, 1, 6}, {1970, 1, 1, 4},   {2024, 2, 29, 4},
        {2024, 3, 1, 5}, {2100, 3, 1, 1}, {1999, 12, 31, 5}, {2015, 12, 13, 0},
    };
    for (const auto& c : table) {
        TLocalTime t{c.Year, c.Month, c.Day, 0, 0, 0, 0};
        EXPECT_EQ(t.DayOfWeek(), c.Expected) << c.Year << "-" << c.Month << "-" << c.Day;
    }
}

TEST(TLocalTime, NowIsTheLocalWallClock) {
    auto Fields = [](std::time_t s) {
        std::tm tm{};
        localtime_r(&s, &tm);
        return TLocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                          tm.tm_min,         tm.tm_sec,     0};
    };
    auto Same = [](const TLocalTime& a, const TLocalTime& b) {
        return a.Year == b.Year && a.Month == b.Month && a.Day == b.Day && a.Hour == b.Hour &&
               a.Minute == b.Minute && a.Second == b.Second;
    };
    // Now is bracketed by two time() reads, and any second between them may match, because the
    // clock can tick between the calls. localtime_r is used so the comparison follows the same
    // local time zone.
    const std::time_t before = std::time(nullptr);
    const TLocalTime now = TLocalTime::Now();
    const std::time_t after = std::time(nullptr);
    bool matched = false;
    for (std::time_t s = before; s <= after; ++s) {
        matched = matched || Same(now, Fields(s));
    }
    EXPECT_TRUE(matched);
    EXPECT_GE(now.Millisecond, 0);
    EXPECT_LT(now.Millisecond, 1000);
}

}  // namespace
