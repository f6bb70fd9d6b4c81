/*
 * Checks that the speed meter posts the average rate since a transfer began, in KiB per second
 * with the regional decimal separator. Time comes from an injected clock lambda that reads the
 * local `now`, so each case sets the elapsed milliseconds exactly.
 */
#include "backup/ftp/TSpeedMeter.h"

#include <gtest/gtest.h>

#include "support/TRecordingReporter.h"

namespace {

TEST(SpeedMeter, AverageSinceStartInKibPerSecond) {
    struct TCase {
        int64_t elapsedMs;
        int64_t bytes;
        TWorkMode mode;
        std::vector<std::string> posted;
    };
    const int64_t day = 24 * 3600 * 1000LL;
    // Worked numbers: 512000 B in 4000 ms is 128000 B/s, and 128000 / 1024 gives 125,00. 1024 B in
    // 1 ms gives 1000,00. 1000 B in 3 s is 333.3 B/s, or about 0,33. Two days at 1024 B/s gives
    // 1,00. Zero or negative elapsed time posts nothing at all.
    const std::vector<TCase> cases = {
        {4000, 512000, TWorkMode::Read, {"125,00 KB/s"}},
        {1, 1024, TWorkMode::Read, {"1000,00 KB/s"}},
        {3000, 1000, TWorkMode::Read, {"0,33 KB/s"}},
        {2 * day, 2 * 86400LL * 1024, TWorkMode::Read, {"1,00 KB/s"}},
        {0, 5000, TWorkMode::Read, {}},    // no average within the first millisecond
        {-50, 5000, TWorkMode::Read, {}},  // clock set back
    };
    for (const auto& c : cases) {
        int64_t now = 0;
        TRecordingReporter reporter;
        TRegionalSettings rs;
        rs.DecimalSeparator = ",";
        TSpeedMeter meter(reporter, rs, [&] { return now; });
        TFtpClient sender;
        // The transfer's start is the origin, not the meter's creation.
        now = 1'000'000;
        meter.FtpWorkBegin(sender, TWorkMode::Read, 0);
        now += c.elapsedMs;
        meter.FtpWork(sender, c.mode, c.bytes);
        EXPECT_EQ(reporter.Speeds(), c.posted) << c.elapsedMs << " ms, " << c.bytes << " B";
    }
}

TEST(SpeedMeter, StartMovesTheMeasurementOrigin) {
    int64_t now = 0;
    TRecordingReporter reporter;
    TRegionalSettings rs;
    rs.DecimalSeparator = ".";
    TSpeedMeter meter(reporter, rs, [&] { return now; });
    // Start at 60 s and work at 62 s measure over 2 s, so 4096 / 2 / 1024 gives 2.00, not a rate
    // counted from the meter's creation at 0.
    now = 60'000;
    meter.Start();
    now = 62'000;
    TFtpClient sender;
    meter.FtpWork(sender, TWorkMode::Read, 4096);
    EXPECT_EQ(reporter.Speeds(), std::vector<std::string>{"2.00 KB/s"});
}

}  // namespace
