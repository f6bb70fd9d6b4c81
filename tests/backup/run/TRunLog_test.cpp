#include <gtest/gtest.h>

#include <sys/stat.h>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "backup/run/TLogText.h"
#include "backup/run/TRunLog.h"
#include "settings/TRegionalSettings.h"
#include "support/TRecordingReporter.h"
#include "support/TTempDir.h"
#include "support/TTmpfsMount.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

TEST(TLogTextTest, ControlBytesAreEscapedAndLinesStamped) {
    const struct {
        std::string Message;
        std::string Written;
    } cases[] = {
        {"", "\n"},
        {"Stahuji /www/a.txt", "S: Stahuji /www/a.txt\n"},
        {"Stahuji /www/\x1b[2Jx\0y\x01\x7f\t"s, "S: Stahuji /www/\\x1b[2Jx\\x00y\\x01\\x7f\\x09\n"},
        {"Data byla zkomprimována do \r\n/tmp/a.zip",
         "S: Data byla zkomprimována do \n/tmp/a.zip\n"},
        {"a\rb\nc", "S: a\nb\nc\n"},
        {"žluťoučký kůň \xc2\xa0", "S: žluťoučký kůň \xc2\xa0\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TLogText::Lines("S", c.Message), c.Written);
    }
    EXPECT_EQ(TLogText::Escaped("\x1b]0;title\x07"), "\\x1b]0;title\\x07");
}

// The C1 controls, which some terminals obey, are escaped like the C0 ones.
TEST(TLogTextTest, C1ControlsAreEscaped) {
    EXPECT_EQ(TLogText::Lines("S",
                              "x\xc2\x9b"
                              "2J"),
              "S: x\\u009b2J\n");
}

class TRunLogTest : public ::testing::Test {
  protected:
    std::string LogsDir() const { return Data / "logs/"; }

    TTempDir Data;
    TRegionalSettings Rs;
    std::shared_ptr<TRecordingReporter> Inner = std::make_shared<TRecordingReporter>();
};

TEST_F(TRunLogTest, EveryMessageGoesOnAndIntoTheRecord) {
    TRunLog log(Inner, Data.Path(), "pekarstvi", "17_12_2026-8_05_09", Rs);
    EXPECT_EQ(log.Path(), LogsDir() + "pekarstvi-17_12_2026-8_05_09.log");
    log.SetRunning(true);
    log.WriteLine("Zálohování začíná ...");
    log.WriteLine("");
    log.WriteLine("Stahuji /www/\x1b[31mfalesny\x1b[0m");
    log.PostSpeed("1,00 KB/s");
    log.SetRunning(false);

    EXPECT_EQ(Inner->Lines(), (std::vector<std::string>{"Zálohování začíná ...", "",
                                                        "Stahuji /www/\x1b[31mfalesny\x1b[0m"}));
    EXPECT_EQ(Inner->Speeds(), std::vector<std::string>{"1,00 KB/s"});
    EXPECT_EQ(Inner->RunningChanges(), (std::vector<bool>{true, false}));

    // Written as it goes, before the record is closed.
    const std::string written = ReadFileBytes(log.Path());
    const size_t first = written.find(": Zálohování začíná ...\n\n");
    EXPECT_NE(first, std::string::npos) << written;
    EXPECT_NE(written.find(": Stahuji /www/\\x1b[31mfalesny\\x1b[0m\n"), std::string::npos)
        << written;
    EXPECT_EQ(written.find('\x1b'), std::string::npos);
    EXPECT_EQ(written.find("KB/s"), std::string::npos) << "speeds would flood the record";
}

TEST_F(TRunLogTest, KeepsTheUsersLastHundredRecords) {
    fs::create_directories(LogsDir());
    // 101 older records of this user (1 January 2025, 0:00:00 to 1:40:00), one of another.
    for (int i = 0; i <= 100; ++i) {
        const std::string stamp = "1_1_2025-" + std::to_string(i / 60) + "_" +
                                  (i % 60 < 10 ? "0" : "") + std::to_string(i % 60) + "_00";
        WriteFileBytes(LogsDir() + "pekarstvi-" + stamp + ".log", "old");
    }
    WriteFileBytes(LogsDir() + "jiny-1_1_2020-0_00_00.log", "other user");
    WriteFileBytes(LogsDir() + "poznamky.txt", "foreign");

    const TRunLog log(Inner, Data.Path(), "pekarstvi", "2_1_2025-0_00_00", Rs);
    size_t own = 0;
    for (const auto& entry : fs::directory_iterator(LogsDir())) {
        own += entry.path().filename().string().rfind("pekarstvi-", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(own, 100u);
    // The two oldest went: 0:00:00 and 0:01:00; 0:02:00 stays.
    EXPECT_FALSE(fs::exists(LogsDir() + "pekarstvi-1_1_2025-0_00_00.log"));
    EXPECT_FALSE(fs::exists(LogsDir() + "pekarstvi-1_1_2025-0_01_00.log"));
    EXPECT_TRUE(fs::exists(LogsDir() + "pekarstvi-1_1_2025-0_02_00.log"));
    EXPECT_TRUE(fs::exists(LogsDir() + "jiny-1_1_2020-0_00_00.log"));
    EXPECT_TRUE(fs::exists(LogsDir() + "poznamky.txt"));
    EXPECT_TRUE(Inner->Lines().empty());
}

// A record that cannot be written is said once; the run's messages still reach the window.
TEST_F(TRunLogTest, AnUnwritableFolderIsReportedAndTheRunGoesOn) {
    WriteFileBytes(Data / "logs", "a file where the folder should be");
    TRunLog log(Inner, Data.Path(), "pekarstvi", "17_12_2026-8_05_09", Rs);
    log.WriteLine("Zálohování začíná ...");
    EXPECT_EQ(log.Path(), "");
    ASSERT_EQ(Inner->Lines().size(), 2u);
    EXPECT_EQ(Inner->Lines()[0].rfind("Záznam běhu nelze zapsat do souboru " + LogsDir() +
                                          "pekarstvi-17_12_2026-8_05_09.log: ",
                                      0),
              0u)
        << Inner->Lines()[0];
    EXPECT_EQ(Inner->Lines()[1], "Zálohování začíná ...");
}

// The records hold the site's names and paths: the folder and each record are the owner's.
TEST_F(TRunLogTest, TheFolderAndTheRecordsAreTheOwnersOnly) {
    fs::create_directories(LogsDir());
    fs::permissions(LogsDir(), fs::perms::all);  // as an older version may have left it
    const std::string earlier = LogsDir() + "pekarstvi-17_12_2026-8_05_09.log";
    WriteFileBytes(earlier, "an earlier run in the same second\n");
    fs::permissions(earlier, fs::perms::owner_read | fs::perms::owner_write |
                                 fs::perms::group_read | fs::perms::others_read);
    for (const char* stamp : {"17_12_2026-8_05_09", "17_12_2026-8_05_10"}) {
        SCOPED_TRACE(stamp);
        TRunLog log(Inner, Data.Path(), "pekarstvi", stamp, Rs);
        log.WriteLine("Zálohování začíná ...");
        EXPECT_TRUE(log.Written());
        EXPECT_EQ(log.Failure(), "");
        EXPECT_EQ(fs::status(log.Path()).permissions(),
                  fs::perms::owner_read | fs::perms::owner_write);
    }
    EXPECT_EQ(fs::status(LogsDir()).permissions(), fs::perms::owner_all);
}

// A backup and the restore started right after it, in the same second, each keep a record of
// their own: numbered like archives, counted by the retention like any other record.
TEST_F(TRunLogTest, RunsInTheSameSecondGetRecordsOfTheirOwn) {
    const std::string stamp = "17_12_2026-8_05_09";
    std::vector<std::string> paths;
    for (const char* line : {"first", "second", "third"}) {
        TRunLog log(Inner, Data.Path(), "pekarstvi", stamp, Rs);
        log.WriteLine(line);
        EXPECT_TRUE(log.Written());
        paths.push_back(log.Path());
    }
    EXPECT_EQ(paths, (std::vector<std::string>{LogsDir() + "pekarstvi-" + stamp + ".log",
                                               LogsDir() + "pekarstvi-" + stamp + "-2.log",
                                               LogsDir() + "pekarstvi-" + stamp + "-3.log"}));
    EXPECT_NE(ReadFileBytes(paths[0]).find(": first\n"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(paths[0]).find("second"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(paths[1]).find("first"), std::string::npos);

    // 99 older records: with the three above and the next run's, the three oldest go.
    for (int i = 0; i < 99; ++i) {
        WriteFileBytes(LogsDir() + "pekarstvi-1_1_2025-" + std::to_string(i / 60) + "_" +
                           (i % 60 < 10 ? "0" : "") + std::to_string(i % 60) + "_00.log",
                       "old");
    }
    const TRunLog later(Inner, Data.Path(), "pekarstvi", "17_12_2026-8_05_10", Rs);
    EXPECT_FALSE(fs::exists(LogsDir() + "pekarstvi-1_1_2025-0_00_00.log"));
    EXPECT_FALSE(fs::exists(LogsDir() + "pekarstvi-1_1_2025-0_01_00.log"));
    EXPECT_FALSE(fs::exists(LogsDir() + "pekarstvi-1_1_2025-0_02_00.log"));
    EXPECT_TRUE(fs::exists(LogsDir() + "pekarstvi-1_1_2025-0_03_00.log"));
    for (const std::string& path : paths) {
        EXPECT_TRUE(fs::exists(path)) << path;
    }
}

// A disk that fills while the run writes its record: said once, after the line that did not
// go in, and the record is no longer announced as written. A record with no line is not
// written either.
TEST_F(TRunLogTest, ARecordThatStopsTakingLinesIsSaidOnceAndNotCountedAsWritten) {
    TTmpfsMount full(LogsDir(), "size=8k");
    ASSERT_TRUE(full.Mounted()) << full.Error();
    TRunLog log(Inner, Data.Path(), "pekarstvi", "17_12_2026-8_05_09", Rs);
    EXPECT_FALSE(log.Written());  // nothing in it yet
    const std::string line(1000, 'x');
    for (int i = 0; i < 20; ++i) {
        log.WriteLine(line);
    }
    EXPECT_FALSE(log.Written());
    const std::string failure = "Záznam běhu nelze zapsat do souboru " + LogsDir() +
                                "pekarstvi-17_12_2026-8_05_09.log: na disku není místo";
    EXPECT_EQ(log.Failure(), failure);
    const std::vector<std::string> lines = Inner->Lines();
    ASSERT_EQ(lines.size(), 21u);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), failure), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 20);
    const auto at = std::find(lines.begin(), lines.end(), failure);
    ASSERT_NE(at, lines.begin());
    EXPECT_EQ(*(at - 1), line);
}

}  // namespace
