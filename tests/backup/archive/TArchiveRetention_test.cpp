#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "backup/archive/TArchiveName.h"
#include "backup/archive/TArchivePacker.h"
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
    TRegionalSettings Rs;
    int Keep;
    std::vector<std::string> Own;      // the user's archives, oldest first
    std::vector<std::string> Foreign;  // files retention must never touch
    size_t Removed;                    // how many of Own, from the oldest
};

TEST(TArchiveRetentionTest, RemovesOnlyTheOldestOfTheUsersOwnArchives) {
    // Foreign names are all older than any own archive: were they counted, they would go.
    const std::vector<std::string> foreignCzech = {
        "pekarstvi-1_1_2020-8_00_00.ZIP",          // another extension by case
        "Pekarstvi-1_1_2020-8_00_00.zip",          // another user by case
        "pekarstvi-x-1_1_2020-8_00_00.zip",        // user "pekarstvi-x"
        "pekar-1_1_2020-8_00_00.zip",              // another user
        "pekarstvi-1_1_2020-8_00_00.zip.tmp",      // unfinished
        "pekarstvi-1_1_2020-8_00_00.log",          // a record, not an archive
        "pekarstvi-01_1_2020-8_00_00.zip",         // "d" writes no leading zero
        "pekarstvi-1_1_2020-08_00_00.zip",         // nor does the hour here
        "pekarstvi-1_1_2020-8_0_00.zip",           // minutes always have two digits
        "pekarstvi-31_2_2020-8_00_00.zip",         // no such day
        "pekarstvi-1_1_2020-24_00_00.zip",         // no such hour
        "pekarstvi-1_1_2020-8_00_00 (kopie).zip",  // a copy made by hand
        "pekarstvi-1.1.2020-8:00:00.zip",          // the log's separators, not the stamp's
        "pekarstvi-.zip",
        "pekarstvi-1_1_2020-8_00_00.zip.zip",
        "zaloha.zip",
        "pekarstvi-1_1_2020-8_00_00.zip\n",
    };
    const std::vector<TRetentionCase> cases = {
        {"keeps two of four",
         Czech(),
         2,
         {"pekarstvi-9_1_2025-8_00_00.zip", "pekarstvi-10_1_2025-7_59_59.zip",
          "pekarstvi-10_1_2025-23_00_00.zip", "pekarstvi-2_11_2025-1_02_03.zip"},
         foreignCzech,
         2},
        {"keeps one: only the newest stays",
         Czech(),
         1,
         {"pekarstvi-31_12_2024-23_59_59.zip", "pekarstvi-1_1_2025-0_00_00.zip"},
         foreignCzech,
         1},
        {"zero keeps all", Czech(), 0, {"pekarstvi-1_1_2025-8_00_00.zip"}, foreignCzech, 0},
        {"fewer than the limit", Czech(), 5, {"pekarstvi-1_1_2025-8_00_00.zip"}, foreignCzech, 0},
        {"month names, leading zeros",
         IsoWithMonthNames(),
         1,
         {"pekarstvi-2025_led_05 den neděle-09_00_00.zip",
          "pekarstvi-2025_pro__07 den neděle-09_00_00.zip"},
         {"pekarstvi-2024_led_05 den neděle-09_00_00.zip",  // 5 January 2024 was a Friday
          "pekarstvi-2024_pro._01 den neděle-09_00_00.zip",
          "pekarstvi-2024-pro_-01 den neděle-09_00_00.zip",  // the user's separator
          "pekarstvi-2024_pro__01 den neděle-9_00_00.zip"},
         1},
    };
    for (const auto& c : cases) {
        TTempDir folder;
        for (const auto& name : c.Foreign) {
            WriteFileBytes(folder / name, "foreign");
        }
        // Created newest first, so that the files' own times cannot be what decides.
        for (auto it = c.Own.rbegin(); it != c.Own.rend(); ++it) {
            WriteFileBytes(folder / *it, "own");
        }
        fs::create_directory(folder / "pekarstvi-1_1_2019-8_00_00.zip");  // a folder
        fs::create_symlink(folder / "zaloha.zip", folder / "pekarstvi-2_1_2019-8_00_00.zip");

        const std::set<std::string> before = FilesIn(folder.Path());
        TRecordingReporter reporter;
        TArchiveRetention::RemoveOldArchives(reporter, folder / c.Own.back(), cUser, c.Keep, c.Rs);

        std::set<std::string> expected = before;
        std::vector<std::string> lines;
        for (size_t i = 0; i < c.Removed; ++i) {
            expected.erase(c.Own[i]);
            lines.push_back("Mažu starou zálohu " + folder / c.Own[i]);
        }
        EXPECT_EQ(FilesIn(folder.Path()), expected) << c.Name;
        EXPECT_EQ(reporter.Lines(), lines) << c.Name;
    }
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
