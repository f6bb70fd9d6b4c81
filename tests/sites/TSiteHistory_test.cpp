/*
 * Tests TSiteHistory, the run log kept as history.txt in a site's folder. Appended runs come back
 * equal, even when their fields hold tabs, newlines and backslashes, and Last and LastDone give a
 * run with time 0 when none fits. Damaged lines are dropped one at a time, and only the newest
 * cKept runs are kept. A file that cannot be opened or rewritten raises an error naming its path
 * and leaves the old contents in place. Worst, which combines two results, is checked last.
 */
#include "sites/TSiteHistory.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

#include <filesystem>
#include <string>
#include <vector>

#include "support/ErrorOf.h"
#include "support/TTempDir.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;

// Every field is derived from the time, so each run is distinct and its expected values can be
// rebuilt. Failed runs get no archive and do get a reason.
TSiteRun RunAt(int64_t time, TSiteResult result) {
    TSiteRun run;
    run.Time = time;
    run.Result = result;
    run.Files = time * 10;
    run.Bytes = time * 1000;
    run.ArchiveBytes = result == TSiteResult::Failed ? 0 : time * 500;
    run.DurationMs = 1234;
    run.ArchivePath =
        result == TSiteResult::Failed ? "" : "/zalohy/obchod-" + std::to_string(time) + ".zip";
    run.RecordPath = "/logs/obchod-" + std::to_string(time) + ".log";
    run.Reason = result == TSiteResult::Failed ? "Kritická chyba: spojení spadlo" : "";
    return run;
}

TEST(TSiteHistoryTest, RunsComeBackAsWritten) {
    TTempDir dir;
    // Runs sees edits made directly to the file, as the damaged-lines test shows, so a const
    // object is enough to append and read.
    const TSiteHistory history(dir.Path());
    EXPECT_TRUE(history.Runs().empty());
    EXPECT_EQ(history.Last().Time, 0);
    EXPECT_EQ(history.LastDone().Time, 0);

    TSiteRun odd = RunAt(3, TSiteResult::Failed);
    // Separators and escapes inside fields must not break the line.
    odd.Reason = "řádek 1\nřádek\t2 \\n konec\r";
    odd.RecordPath = "/logs/a\tb\\c.log";
    const std::vector<TSiteRun> written = {RunAt(1, TSiteResult::Done),
                                           RunAt(2, TSiteResult::Incomplete), odd};
    for (const TSiteRun& run : written) {
        history.Append(run);
    }
    EXPECT_EQ(history.Runs(), written);
    EXPECT_EQ(history.Last(), odd);
    // LastDone passes over the later incomplete and failed runs back to the Done one.
    EXPECT_EQ(history.LastDone(), written[0]);
    // A fresh object over the same folder sees all three runs, so they were stored on disk.
    EXPECT_EQ(TSiteHistory(dir.Path()).Runs().size(), 3u);
}

TEST(TSiteHistoryTest, DamagedLinesLoseOnlyThemselves) {
    TTempDir dir;
    const TSiteHistory history(dir.Path());
    history.Append(RunAt(1, TSiteResult::Done));
    // The single valid line exactly as Append wrote it, reused below to frame the damage.
    const std::string good = ReadFileBytes(dir / "history.txt");
    // The damage, in order: garbage, a line with too few fields, a non-numeric time, an unknown
    // result, a negative count, and a torn half of a valid line with no final newline.
    WriteFileBytes(dir / "history.txt", "garbage\n" + good +
                                            "5\tdone\t1\t2\t3\n"  // too few fields
                                            "x\tdone\t1\t2\t3\t4\ta\tb\tc\n"
                                            "6\tsuper\t1\t2\t3\t4\ta\tb\tc\n"
                                            "7\tdone\t-1\t2\t3\t4\ta\tb\tc\n" +
                                            good.substr(0, good.size() / 2));
    // Only the intact line survives; no damaged line takes a neighbour down with it.
    ASSERT_EQ(history.Runs().size(), 1u);
    EXPECT_EQ(history.Runs()[0], RunAt(1, TSiteResult::Done));
    // A run appended after the torn tail must not be glued onto it; it comes back whole as the
    // second entry.
    history.Append(RunAt(2, TSiteResult::Failed));
    EXPECT_EQ(history.Runs(),
              (std::vector<TSiteRun>{RunAt(1, TSiteResult::Done), RunAt(2, TSiteResult::Failed)}));
}

TEST(TSiteHistoryTest, KeepsTheNewestRuns) {
    TTempDir dir;
    const TSiteHistory history(dir.Path());
    // Five more than the limit, with times 1 to cKept+5. The first five are dropped, so the oldest
    // run kept has time 6.
    const int64_t total = static_cast<int64_t>(TSiteHistory::cKept) + 5;
    for (int64_t i = 1; i <= total; ++i) {
        history.Append(RunAt(i, TSiteResult::Done));
    }
    const std::vector<TSiteRun> runs = history.Runs();
    ASSERT_EQ(runs.size(), TSiteHistory::cKept);
    EXPECT_EQ(runs.front().Time, 6);
    EXPECT_EQ(runs.back().Time, total);
}

// A history that cannot be read or written is reported with its path, never half written.
TEST(TSiteHistoryTest, AFileThatCannotBeUsedIsReported) {
    TTempDir dir;
    // A folder at the file's path makes opening the file fail.
    fs::create_directory(dir / "history.txt");  // a folder where the file should be
    EXPECT_EQ(ErrorOf([&] { TSiteHistory(dir.Path()).Append(RunAt(1, TSiteResult::Done)); }),
              "Unable to open file \"" + dir / "history.txt" + "\"");
    fs::remove(dir / "history.txt");

    // A disk that takes no more than a few bytes: the rewrite fails, the old history stays.
    const TSiteHistory history(dir.Path());
    history.Append(RunAt(1, TSiteResult::Done));
    const std::string before = ReadFileBytes(dir / "history.txt");
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, which would end the process. With the signal
    // ignored, the write fails with an error instead.
    signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    // Only ten bytes beyond the current size are allowed, which is less than a second run's line,
    // so the rewrite cannot finish.
    small.rlim_cur = before.size() + 10;
    setrlimit(RLIMIT_FSIZE, &small);
    const std::string error = ErrorOf([&] { history.Append(RunAt(2, TSiteResult::Done)); });
    // The limit is restored before any assertion, so the rest of the test process can write
    // normally.
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(error, "Unable to create file \"" + dir / "history.txt" + "\"");
    // The unchanged bytes show that a failed rewrite does not truncate the existing history.
    EXPECT_EQ(ReadFileBytes(dir / "history.txt"), before);
}

TEST(TSiteHistoryTest, WorstResult) {
    using R = TSiteResult;
    struct TCase {
        R A, B, Worst;
    };
    // The order is Done, then Incomplete, then Failed, and the worse result wins in whichever
    // argument it comes.
    for (const TCase& c : std::vector<TCase>{{R::Done, R::Done, R::Done},
                                             {R::Done, R::Incomplete, R::Incomplete},
                                             {R::Incomplete, R::Done, R::Incomplete},
                                             {R::Incomplete, R::Failed, R::Failed},
                                             {R::Failed, R::Done, R::Failed}}) {
        EXPECT_EQ(TSiteHistory::Worst(c.A, c.B), c.Worst);
    }
}

}  // namespace
