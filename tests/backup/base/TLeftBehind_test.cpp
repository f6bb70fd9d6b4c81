/*
 * Tests that TLeftOut counts every left-out folder and file but names only the first five paths
 * added. It also tests that TLeftBehindText::Lines turns a database dump left on the host and the
 * paths left out of the archive into Czech lines for the user. Each case compares the whole list
 * of lines, so the order counts: the dump line comes before the archive line.
 */
#include "backup/base/TLeftBehind.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Adds the folders before the files. Folders end in "/" and are flagged true, files are flagged
// false, so the named paths keep folders first.
TLeftOut LeftOut(int folders, int files) {
    TLeftOut leftOut;
    for (int i = 0; i < folders; ++i) {
        leftOut.Add("/www/d" + std::to_string(i) + "/", true);
    }
    for (int i = 0; i < files; ++i) {
        leftOut.Add("/www/f" + std::to_string(i) + ".txt", false);
    }
    return leftOut;
}

// Many left-out paths: the first few are named, the count says how many in all.
TEST(LeftBehind, KeepsTheFirstFewPathsAndCountsAll) {
    // Of the 32 paths added, Named keeps the first five in the order they were added: both
    // folders, then f0 to f2. Folders, Files and Count() still cover all of them.
    const TLeftOut many = LeftOut(2, 30);
    EXPECT_EQ(many.Folders, 2);
    EXPECT_EQ(many.Files, 30);
    EXPECT_EQ(many.Count(), 32);
    EXPECT_EQ(many.Named, (std::vector<std::string>{"/www/d0/", "/www/d1/", "/www/f0.txt",
                                                    "/www/f1.txt", "/www/f2.txt"}));
}

// The dump line changes with what is known: a name, only a folder, or neither. The archive line
// uses the Czech plural for 1, 3 and 5 items. With 12 items only five are named and the line adds
// "a další".
TEST(LeftBehind, LinesNameWhatWasLeftOnTheHostAndOutOfTheArchive) {
    const struct {
        const char* Name;
        TDumpLeft Dump;
        TLeftOut LeftOut;
        std::vector<std::string> Lines;
    } cases[] = {
        {"nothing", {}, {}, {}},
        {"a dump by name",
         {true, "db-1.sql.gz", "/www/zalohy/"},
         {},
         {"Na FTP zůstala záloha databáze db-1.sql.gz ve složce /www/zalohy/: smažte ji prosím "
          "ručně."}},
        {"a dump without a name",
         {true, "", "/www/zalohy/"},
         {},
         {"Na FTP ve složce /www/zalohy/ mohla zůstat záloha databáze: zkontrolujte ji prosím a "
          "případně ji smažte ručně."}},
        {"a dump without a folder",
         {true, "", ""},
         {},
         {"Na serveru mohla zůstat záloha databáze ve složce, kam ji skript ukládá (v Nastavení "
          "není zadán adresář zálohy databáze): zkontrolujte ji prosím."}},
        {"one folder",
         {},
         LeftOut(1, 0),
         {"V archivu chybí 1 položka: /www/d0/ (všechny jmenuje log)."}},
        {"three",
         {},
         LeftOut(1, 2),
         {"V archivu chybí 3 položky: /www/d0/, /www/f0.txt, /www/f1.txt (všechny jmenuje log)."}},
        {"five, all named",
         {},
         LeftOut(0, 5),
         {"V archivu chybí 5 položek: /www/f0.txt, /www/f1.txt, /www/f2.txt, /www/f3.txt, "
          "/www/f4.txt (všechny jmenuje log)."}},
        {"both, and more than named",
         {true, "d.sql", "/db/"},
         LeftOut(0, 12),
         {"Na FTP zůstala záloha databáze d.sql ve složce /db/: smažte ji prosím ručně.",
          "V archivu chybí 12 položek: /www/f0.txt, /www/f1.txt, /www/f2.txt, /www/f3.txt, "
          "/www/f4.txt a další (všechny jmenuje log)."}},
    };
    // The case name is streamed into each failure so the failing row can be identified.
    for (const auto& c : cases) {
        EXPECT_EQ(TLeftBehindText::Lines(c.Dump, c.LeftOut), c.Lines) << c.Name;
    }
}

}  // namespace
