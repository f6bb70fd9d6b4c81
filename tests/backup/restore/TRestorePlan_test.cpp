// The plan of a restore sorts the archive's files by what the host holds, keeps the dump out
// of the uploads and names the host's own files without touching them.
#include "backup/restore/TRestorePlan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using TNames = std::vector<std::string>;

const std::time_t cNoon = 1797163200;  // 2026-12-13 12:00:00 UTC

TEST(RestorePlan, SortsTheArchiveByWhatTheHostHolds) {
    // Of the two dump-named files in "zalohy-db", only the ...13 one becomes Dump and the ...12
    // one lands in no list; the same name under "other/", and ".htaccess" in the dump folder, stay
    // ordinary files.
    const std::vector<TRestoreFile> archive = {
        {"index.php", 100, cNoon},
        {"new/page.php", 5, cNoon},
        {"img/logo.png", 2000, cNoon},
        {"img/old.png", 2000, cNoon},
        {"img/bigger.png", 2000, cNoon},
        {"untimed.txt", 7, std::nullopt},
        {"zalohy-db/db-20261213-120000-abcdefghij012345.sql", 900, cNoon},
        {"zalohy-db/db-20261212-120000-0123456789abcdef.sql", 800, cNoon},
        {"zalohy-db/.htaccess", 30, cNoon},
        {"other/db-20261213-120000-abcdefghij012345.sql", 900, cNoon},
    };
    // The last two host files are absent from the archive and land in OnlyOnHost whatever All is.
    const std::vector<TRestoreFile> host = {
        {"index.php", 100, cNoon + 1},  // within a ZIP time's two seconds
        {"img/logo.png", 2000, cNoon - 2},
        {"img/old.png", 2000, cNoon - 3600},  // same size, an hour older
        {"img/bigger.png", 2001, cNoon},
        {"untimed.txt", 7, cNoon},
        {"zalohy-db/.htaccess", 30, cNoon},
        {"uploads/new-by-visitor.jpg", 50, cNoon},
        {"wp-config.php", 10, std::nullopt},
    };
    struct TCase {
        const char* Name;
        bool All;
        TNames New;
        TNames Different;
        TNames Identical;
    };
    // With All false, untimed.txt counts as identical since sizes match and the archive has no
    // time for it; with All true every file the host holds moves to Different and Identical is
    // empty.
    const TCase cases[] = {
        {"changed files only",
         false,
         {"new/page.php", "other/db-20261213-120000-abcdefghij012345.sql"},
         {"img/bigger.png", "img/old.png"},
         {"img/logo.png", "index.php", "untimed.txt", "zalohy-db/.htaccess"}},
        {"every file",
         true,
         {"new/page.php", "other/db-20261213-120000-abcdefghij012345.sql"},
         {"img/bigger.png", "img/logo.png", "img/old.png", "index.php", "untimed.txt",
          "zalohy-db/.htaccess"},
         {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const TRestorePlan plan = TRestorePlan::Make(archive, host, "zalohy-db", c.All);
        // Lists are compared in name order, e.g. "img/bigger.png" before "img/old.png".
        EXPECT_EQ(plan.New, c.New);
        EXPECT_EQ(plan.Different, c.Different);
        EXPECT_EQ(plan.Identical, c.Identical);
        EXPECT_EQ(plan.OnlyOnHost, (TNames{"uploads/new-by-visitor.jpg", "wp-config.php"}));
        EXPECT_EQ(plan.Dump, "zalohy-db/db-20261213-120000-abcdefghij012345.sql");
    }
}

TEST(RestorePlan, ADumpFolderOutsideTheWebFolderLeavesEveryFileAFile) {
    const std::vector<TRestoreFile> archive = {
        {"zalohy-db/db-20261213-120000-abcdefghij012345.sql", 900, cNoon}};
    // An empty dump folder name leaves no folder as the dump folder, so even a dump-named file is
    // New and Dump stays empty.
    const TRestorePlan plan = TRestorePlan::Make(archive, {}, "", false);
    EXPECT_EQ(plan.New, TNames{"zalohy-db/db-20261213-120000-abcdefghij012345.sql"});
    EXPECT_FALSE(plan.Dump.has_value());
}

}  // namespace
