#include "backup/base/TProgressMeter.h"

#include <gtest/gtest.h>

#include "backup/base/ECancelled.h"
#include "support/TRecordingReporter.h"

namespace {

struct TMeter {
    int64_t Now = 1000;
    TRecordingReporter Reporter;
    TCancelPtr Cancel = std::make_shared<TCancel>();
    TProgressMeter Meter{Reporter, Cancel, [this] { return Now; }};
};

TEST(ProgressMeter, AtMostTenPostsASecondAndTheLastValueAlwaysDelivered) {
    TMeter m;
    m.Meter.StartDownload();  // posted at once
    // 1000 files of 1 KiB within one second, one every millisecond.
    for (int i = 0; i < 1000; ++i) {
        m.Meter.FileFound(1024);
        m.Meter.AddBytes(1024);
        m.Meter.FileDone();
        ++m.Now;
    }
    const auto during = m.Reporter.Progress();
    EXPECT_LE(during.size(), 11u);  // the start and at most ten in the second
    EXPECT_GE(during.size(), 10u);
    m.Meter.WalkDone();
    const TProgress last = m.Reporter.Progress().back();
    EXPECT_EQ(last.FilesDone, 1000);
    EXPECT_EQ(last.FilesFound, 1000);
    EXPECT_EQ(last.BytesDone, 1024 * 1000);
    EXPECT_EQ(last.BytesFound, 1024 * 1000);
    EXPECT_TRUE(last.TotalKnown);
    // 1 KiB a millisecond.
    EXPECT_NEAR(last.BytesPerSecond, 1024.0 * 1000, 1024.0 * 20);
}

TEST(ProgressMeter, PackingCountsOfKnownTotals) {
    TMeter m;
    m.Meter.StartDownload();
    m.Meter.FileFound(5);
    m.Meter.StartPacking(3, 300);
    m.Meter.AddBytes(100);
    m.Meter.FileDone();
    m.Meter.Flush();
    const TProgress last = m.Reporter.Progress().back();
    EXPECT_EQ(last.Phase, TProgressPhase::Packing);
    EXPECT_EQ(last.FilesDone, 1);
    EXPECT_EQ(last.FilesFound, 3);
    EXPECT_EQ(last.BytesDone, 100);
    EXPECT_EQ(last.BytesFound, 300);
    EXPECT_TRUE(last.TotalKnown);
}

// A file taken from the previous archive is done at once: its bytes were found but never
// received, so the speed and the bytes done count only what travelled.
TEST(ProgressMeter, ReusedFilesAreDoneWithoutBytesReceived) {
    TMeter m;
    m.Meter.StartDownload();
    m.Meter.FileFound(700);
    m.Meter.FileReused(700);
    m.Meter.FileFound(300);
    m.Now += 500;
    m.Meter.AddBytes(300);
    m.Meter.FileDone();
    m.Meter.WalkDone();
    const TProgress last = m.Reporter.Progress().back();
    EXPECT_EQ(last.FilesDone, 2);
    EXPECT_EQ(last.FilesFound, 2);
    EXPECT_EQ(last.ReusedFiles, 1);
    EXPECT_EQ(last.ReusedBytes, 700);
    EXPECT_EQ(last.BytesDone, 300);
    EXPECT_EQ(last.BytesFound, 1000);
    EXPECT_NEAR(last.BytesPerSecond, 600.0, 1.0);
    // Packing starts from its own totals.
    m.Meter.StartPacking(2, 1000);
    EXPECT_EQ(m.Reporter.Progress().back().ReusedFiles, 0);
}

// Packing counts whole pieces at once from the writing thread: limited like the other
// feeds, but the piece that completes the total is posted at once, and a cancel is left to
// the packing's own checks.
TEST(ProgressMeter, PackedPiecesAreLimitedAndTheLastIsAlwaysPosted) {
    TMeter m;
    m.Meter.StartPacking(100, 100 * 4096);
    const size_t atStart = m.Reporter.Progress().size();
    for (int i = 0; i < 99; ++i) {
        m.Meter.AddDone(1, 4096);
        ++m.Now;  // 99 files within 99 ms: no post of their own
    }
    EXPECT_EQ(m.Reporter.Progress().size(), atStart);
    m.Cancel->Request();
    EXPECT_NO_THROW(m.Meter.AddDone(1, 4096));
    ASSERT_EQ(m.Reporter.Progress().size(), atStart + 1);
    const TProgress last = m.Reporter.Progress().back();
    EXPECT_EQ(last.Phase, TProgressPhase::Packing);
    EXPECT_EQ(last.FilesDone, 100);
    EXPECT_EQ(last.BytesDone, 100 * 4096);
}

TEST(ProgressMeter, EveryFeedStopsOnceCancelled) {
    TMeter m;
    m.Meter.StartDownload();
    m.Meter.FileFound(1);
    m.Cancel->Request();
    EXPECT_THROW(m.Meter.FileFound(1), ECancelled);
    EXPECT_THROW(m.Meter.AddBytes(1), ECancelled);
    EXPECT_THROW(m.Meter.FileDone(), ECancelled);
    EXPECT_THROW(m.Meter.FileReused(1), ECancelled);
    EXPECT_THROW(m.Meter.CheckCancel(), ECancelled);
    // Counting what was reached still works for the summary.
    EXPECT_EQ(m.Meter.Current().FilesFound, 1);
}

}  // namespace
