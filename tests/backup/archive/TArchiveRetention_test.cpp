#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "backup/archive/TArchiveName.h"
#include "backup/archive/TArchivePacker.h"
#include "backup/archive/TArchiveRecord.h"
#include "backup/archive/TArchiveRetention.h"
#include "settings/TRegionalSettings.h"
#include "settings/TTextFormat.h"
#include "settings/TdmUtils.h"
#include "support/TRecordingReporter.h"
#include "support/TTempDir.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* cUser = "pekarstvi";

std::set<std::string> FilesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

TRegionalSettings Czech() {
    return {};  // d.M.yyyy, no leading zero in hours
}

TRegionalSettings IsoWithMonthNames() {
    TRegionalSettings rs;
    rs.ShortDatePattern = "yyyy/MMM/dd 'den' dddd";
    rs.DateSeparator = "-";
    rs.LeadingZeroInHours = true;
    rs.ShortMonthNames[11] = "pro.";  // a dot in a name becomes "_" in the stamp
    return rs;
}

// Every stamp the program makes reads back as the moment it stamps.
TEST(TArchiveNameTest, StampsReadBackAsTheirMoment) {
    const TLocalTime moments[] = {{2026, 12, 17, 8, 5, 9, 0},
                                  {2024, 2, 29, 0, 0, 0, 0},
                                  {2031, 1, 1, 23, 59, 59, 0},
                                  {2000, 10, 10, 10, 10, 10, 0}};
    const TRegionalSettings settings[] = {Czech(), IsoWithMonthNames(), [] {
                                              TRegionalSettings rs;
                                              rs.ShortDatePattern = "M/d/yy";
                                              return rs;
                                          }()};
    for (const auto& rs : settings) {
        for (const auto& t : moments) {
            const std::string stamp = TTextFormat::ArchiveStamp(rs, t);
            const auto read = TArchiveName::StampTime(TArchiveName::FileName(cUser, stamp, ".zip"),
                                                      cUser, ".zip", rs);
            ASSERT_TRUE(read.has_value()) << rs.ShortDatePattern << " " << stamp;
            EXPECT_EQ(TTextFormat::ArchiveStamp(rs, *read), stamp);
            EXPECT_EQ(read->Year, t.Year) << stamp;
            EXPECT_EQ(read->Month, t.Month) << stamp;
            EXPECT_EQ(read->Day, t.Day) << stamp;
            EXPECT_EQ(read->Hour, t.Hour) << stamp;
            EXPECT_EQ(read->Second, t.Second) << stamp;
        }
    }
}

// The name the packing step really writes is one that retention recognises.
TEST(TArchiveNameTest, ThePackersArchiveIsRecognised) {
    TTempDir data;
    TRecordingReporter reporter;
    std::vector<std::string> noFiles;
    const TdmUtils dmUtils(data / "cfg", data / "data");
    TPackJob job;
    job.TmpDir = data / "tmp/";
    job.AppDataDir = dmUtils.AppDataDir();
    job.FtpUserName = cUser;
    job.Stamp = dmUtils.GetFileName(Czech());
    const std::string archive = TArchivePacker(reporter).Pack(noFiles, job);
    EXPECT_TRUE(
        TArchiveName::StampTime(fs::path(archive).filename().string(), cUser, ".zip", Czech())
            .has_value())
        << archive;
}

struct TRetentionCase {
    const char* Name;
    int Keep;
    std::vector<std::string> Own;      // the profile's archives in the order it wrote them
    std::vector<std::string> Foreign;  // files retention must never touch
    size_t Removed;                    // how many of Own, from the first written
};

// Only archives of the profile's record count, in the order they were written: look-alikes
// of every kind (other profiles' archives of the same user, future-dated or day-and-month
// swapped stamps, copies) stay and are not counted, whatever their names read as.
TEST(TArchiveRetentionTest, RemovesOnlyTheOldestOfTheProfilesOwnArchives) {
    const std::vector<std::string> foreign = {
        "pekarstvi-1_1_2020-8_00_00.zip",    // another profile's, same user and folder
        "pekarstvi-1_1_2099-8_00_00.zip",    // a look-alike from the future
        "pekarstvi-12_1_2025-8_00_00.zip",   // day and month read the other way round
        "pekarstvi-1_1_2020-8_00_00-2.zip",  // a numbered one of another profile
        "pekarstvi-1_1_2020-8_00_00 (kopie).zip", "zaloha.zip",
    };
    const std::vector<TRetentionCase> cases = {
        // Written in this order though the stamps say otherwise.
        {"keeps two of four",
         2,
         {"pekarstvi-2_11_2025-1_02_03.zip", "pekarstvi-10_1_2025-23_00_00.zip",
          "pekarstvi-10_1_2025-7_59_59.zip", "pekarstvi-10_1_2025-7_59_59-2.zip"},
         foreign,
         2},
        {"keeps one: only the newest stays",
         1,
         {"pekarstvi-31_12_2024-23_59_59.zip", "pekarstvi-1_1_2025-0_00_00.zip"},
         foreign,
         1},
        {"zero keeps all", 0, {"pekarstvi-1_1_2025-8_00_00.zip"}, foreign, 0},
        {"fewer than the limit", 5, {"pekarstvi-1_1_2025-8_00_00.zip"}, foreign, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TTempDir folder;
        TArchiveRecord record(folder / "config");
        fs::create_directories(folder / "config");
        for (const auto& name : c.Foreign) {
            WriteFileBytes(folder / name, "foreign");
        }
        for (const auto& name : c.Own) {
            WriteFileBytes(folder / name, "own");
            record.Archives.push_back({0, folder / name});
        }
        const std::set<std::string> before = FilesIn(folder.Path());
        TRecordingReporter reporter;
        TArchiveRetention::RemoveOldArchives(reporter, record, c.Keep);

        std::set<std::string> expected = before;
        std::vector<std::string> lines;
        for (size_t i = 0; i < c.Removed; ++i) {
            expected.erase(c.Own[i]);
            lines.push_back("Mažu starou zálohu " + folder / c.Own[i]);
        }
        EXPECT_EQ(FilesIn(folder.Path()), expected);
        EXPECT_EQ(reporter.Lines(), lines);
        // The record says what is left, and reads back so.
        TArchiveRecord saved(folder / "config");
        saved.Load();
        ASSERT_EQ(saved.Archives.size(), c.Own.size() - c.Removed);
        for (size_t i = 0; i < saved.Archives.size(); ++i) {
            EXPECT_EQ(saved.Archives[i].Path, folder / c.Own[c.Removed + i]);
        }
    }
}

// A recorded archive that is gone or holds no byte is no kept archive: it neither counts
// towards the kept ones nor stays in the record.
TEST(TArchiveRetentionTest, EmptyOrMissingArchivesAreNotKeptOnes) {
    TTempDir folder;
    fs::create_directories(folder / "config");
    TArchiveRecord record(folder / "config");
    for (const char* name : {"a.zip", "b.zip", "c.zip", "d.zip"}) {
        record.Archives.push_back({0, folder / name});
    }
    WriteFileBytes(folder / "a.zip", "old");
    WriteFileBytes(folder / "c.zip", "");
    WriteFileBytes(folder / "d.zip", "new");
    TRecordingReporter reporter;
    TArchiveRetention::RemoveOldArchives(reporter, record, 1);
    EXPECT_EQ(FilesIn(folder.Path()), (std::set<std::string>{"c.zip", "config", "d.zip"}));
    EXPECT_EQ(reporter.Lines(), std::vector<std::string>{"Mažu starou zálohu " + folder / "a.zip"});
    ASSERT_EQ(record.Archives.size(), 1u);
    EXPECT_EQ(record.Archives[0].Path, folder / "d.zip");
}

// The run's own archive is never removed, even when its stamp reads as the oldest (a clock
// put back), and records of runs are counted apart from archives.
TEST(TArchiveRetentionTest, TheCurrentFileStaysAndExtensionsAreApart) {
    TTempDir folder;
    for (const char* name : {"pekarstvi-1_1_2030-8_00_00.zip", "pekarstvi-1_1_2031-8_00_00.zip",
                             "pekarstvi-1_1_2020-8_00_00.zip", "pekarstvi-1_1_2019-8_00_00.log",
                             "pekarstvi-1_1_2018-8_00_00.log"}) {
        WriteFileBytes(folder / name, "x");
    }
    EXPECT_EQ(TArchiveRetention::Surplus(folder.Path(), cUser, ".zip", 2,
                                         "pekarstvi-1_1_2020-8_00_00.zip", Czech()),
              std::vector<std::string>{folder / "pekarstvi-1_1_2030-8_00_00.zip"});
    EXPECT_EQ(TArchiveRetention::Surplus(folder.Path(), cUser, ".log", 1,
                                         "pekarstvi-1_1_2019-8_00_00.log", Czech()),
              std::vector<std::string>{folder / "pekarstvi-1_1_2018-8_00_00.log"});
    EXPECT_TRUE(
        TArchiveRetention::Surplus(folder / "missing", cUser, ".zip", 1, "", Czech()).empty());
}

}  // namespace
