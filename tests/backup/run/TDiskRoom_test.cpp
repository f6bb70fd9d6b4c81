/*
 * Checks TDiskRoom on real tmpfs mounts. Each case feeds running totals of listed bytes to Listed
 * in order, then records which call, if any, threw a DiskFull EMurnoError and which warning lines
 * reached the reporter. The download folder lies on a 4 MiB tmpfs, and the archive folder is
 * either the root of that same mount or a separate 2 MiB tmpfs.
 */
#include "backup/run/TDiskRoom.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/EMurnoError.h"
#include "support/TRecordingReporter.h"
#include "support/TTempDir.h"
#include "support/TTmpfsMount.h"

namespace {

constexpr int64_t cMiB = 1024 * 1024;

// Real disks: a 4 MiB tmpfs for the download folder, the archive folder on it or on another
// tmpfs of 2 MiB. Listings arrive one after another with their running totals.
TEST(TDiskRoom, ListedBytesAreMeasuredAgainstTheRoomAsTheWalkLists) {
    // Same disk, from the expected outcomes: a total of 3 MiB warns "6/4", since the download and
    // the archive together may need twice the listed bytes. The next total, 3 MiB + 1, adds no
    // second line, and 5 MiB throws. On its own disk the archive is measured against 2 MiB, so 3
    // MiB warns "3/2".
    const struct {
        const char* Title;
        bool SameDisk;
        std::vector<int64_t> Listed;
        std::string Warning;  // the one line said as "need/free" MiB, "" for none
        int ThrowsAt;         // index of the listing that ends the run; -1: none
    } cases[] = {
        {"fits twice on one disk", true, {cMiB / 2, 2 * cMiB}, "", -1},
        {"archive may not fit on the same disk", true, {cMiB, 3 * cMiB, 3 * cMiB + 1}, "6/4", -1},
        {"download does not fit", true, {cMiB, 3 * cMiB, 5 * cMiB, 6 * cMiB}, "6/4", 2},
        {"archive on its own disk fits", false, {2 * cMiB}, "", -1},
        {"archive on its own disk may not fit", false, {cMiB, 3 * cMiB, 4 * cMiB}, "3/2", -1},
        {"download does not fit at once", false, {4 * cMiB + 1}, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Title);
        // Each case gets fresh mounts, so free space always starts at the full tmpfs size.
        TTempDir root;
        TTmpfsMount download(root / "data", "size=4m");
        ASSERT_TRUE(download.Mounted()) << download.Error();
        TTmpfsMount other(root / "other", "size=2m");
        ASSERT_TRUE(other.Mounted()) << other.Error();
        const std::string downloadDir = root / "data/tmp/";
        const std::string archiveDir = c.SameDisk ? root / "data/" : root / "other/";
        std::filesystem::create_directories(downloadDir);
        TRecordingReporter reporter;
        TDiskRoom room(downloadDir, archiveDir, reporter);
        int threwAt = -1;
        // The loop stops at the first throw, so later listings of a case are never fed.
        for (size_t i = 0; i < c.Listed.size() && threwAt < 0; ++i) {
            try {
                room.Listed(c.Listed[i]);
            } catch (const EMurnoError& e) {
                threwAt = static_cast<int>(i);
                EXPECT_EQ(e.Kind(), TErrorKind::DiskFull);
                // The MiB figure rounds up: 4 MiB + 1 byte is reported as 5 MiB.
                EXPECT_EQ(std::string(e.what()),
                          "Na disku se složkou " + downloadDir +
                              " nebude dost místa: soubory na serveru mají už " +
                              std::to_string((c.Listed[i] + cMiB - 1) / cMiB) +
                              " MiB, volné místo je 4 MiB. Uvolněte na disku místo.");
            }
        }
        EXPECT_EQ(threwAt, c.ThrowsAt);
        if (c.Warning.empty()) {
            EXPECT_EQ(reporter.Lines(), std::vector<std::string>{});
        } else {
            // A warning written as "6/4" is split at the slash into the needed and free figures of
            // the expected line.
            const std::string need = c.Warning.substr(0, c.Warning.find('/'));
            const std::string free = c.Warning.substr(c.Warning.find('/') + 1);
            EXPECT_EQ(reporter.Lines(),
                      std::vector<std::string>{
                          "Upozornění: na disku se složkou " + archiveDir +
                          " nemusí zbýt místo pro archiv: stažené soubory a archiv mohou "
                          "potřebovat až " +
                          need + " MiB, volné místo je " + free + " MiB."});
        }
    }
}

}  // namespace
