/*
 * Tests the reading of folder listings in three formats: MLSD fact lines, Unix long listings
 * (including the long names of an SFTP read through libcurl) and DOS listings. Single-line tests
 * call one format's parser and check whether the line was read and, if so, its name and kind.
 * Whole-listing tests go through Parse, which splits the text at CR, LF or both and picks the
 * format that reads it. Further tests pin link targets, the size-based split of link lines with
 * several arrows, sizes, permission bits, times with their precision, years filled in for dates
 * without one, and MayOmitLinks.
 */
#include "backup/ftp/TListingParser.h"

#include <gtest/gtest.h>

namespace {

// Aliases that keep the case tables short. O, Other, is the kind of devices, sockets and pipes,
// and in MLSD also of the cdir and pdir entries.
constexpr auto F = TEntryKind::File;
constexpr auto D = TEntryKind::Folder;
constexpr auto O = TEntryKind::Other;
constexpr auto None = TTimePrecision::None;
constexpr auto Day = TTimePrecision::Day;
constexpr auto Minute = TTimePrecision::Minute;
constexpr auto Second = TTimePrecision::Second;

// 2020-01-01 00:00 and 2026-12-17 01:02 UTC.
constexpr int64_t cNewYear2020 = 1577836800;
// The time of the DOS line "12-17-26 01:02AM" read as UTC, so the two-digit year 26 is taken as
// 2026.
constexpr int64_t cDosMorning = 1797469320;
// The kind given by Unix lines with an l mode and by MLSD slink or symlink types.
constexpr auto L = TEntryKind::Link;

// Builds the entry a whole-listing parse is expected to give. The defaults are -1 for a size, time
// or mode the listing leaves out, and precision None for no time; the result is compared with ==
// against what Parse returns.
TListingEntry Entry(const std::string& name, TEntryKind kind, int64_t size = -1, int64_t time = -1,
                    TTimePrecision precision = TTimePrecision::None, int mode = -1) {
    TListingEntry entry;
    entry.Mode = mode;
    entry.Name = name;
    entry.Kind = kind;
    entry.Size = size;
    entry.Time = time;
    entry.Precision = precision;
    return entry;
}

// One single-line case: the line, whether the parser should accept it, and the name and kind
// expected when it does.
struct TLineCase {
    const char* line;
    bool read;
    std::string name;
    TEntryKind kind;
};

// Checks the read flag of every case, but checks name and kind only when both the parser and the
// case say read. A wrongly accepted or refused line is then reported once, through the flag, and
// not again through fields left unset.
void ExpectLines(bool (*parse)(std::string_view, TListingEntry&),
                 const std::vector<TLineCase>& cases) {
    for (const auto& c : cases) {
        TListingEntry entry;
        const bool read = parse(c.line, entry);
        EXPECT_EQ(read, c.read) << c.line;
        if (read && c.read) {
            EXPECT_EQ(entry.Name, c.name) << c.line;
            EXPECT_EQ(entry.Kind, c.kind) << c.line;
        }
    }
}

// Fact names and type values match in any case. The types cdir and pdir give Other, and slink or
// symlink give a link whether or not a colon and target follow. Socket, block, char and fifo types
// give Other, while an unknown type, OS.unix=other or no type at all falls back to File. The name
// is everything after the blank that ends the facts, semicolons and extra blanks included. A line
// with no name, or without a "; " before it, is refused.
TEST(ListingParser, MlsdFacts) {
    ExpectLines(
        &TListingParser::ParseMlsdLine,
        {
            {"type=file;size=5;modify=20240101120000; a.txt", true, "a.txt", F},
            {"type=dir;perm=el; img", true, "img", D},
            {"Type=DIR;perm=el; Upper", true, "Upper", D},
            {"type=cdir;perm=el; .", true, ".", O},
            {"type=pdir; ..", true, "..", O},
            {"type=OS.unix=slink:/var/www; link", true, "link", L},
            {"type=OS.unix=slink; bare-link", true, "bare-link", L},
            {"type=OS.unix=slink:;size=7; pure-ftpd-link", true, "pure-ftpd-link", L},
            {"size=3;type=OS.unix=symlink;UNIX.mode=0777; proftpd-link", true, "proftpd-link", L},
            {"type=os.unix=socket; sock", true, "sock", O},
            {"type=OS.unix=blk; sda", true, "sda", O},
            {"type=OS.unix=chr-13/1; tty", true, "tty", O},
            {"type=OS.unix=fifo; pipe", true, "pipe", O},
            {"type=OS.unix=other; strange", true, "strange", F},
            {"type=weird; odd", true, "odd", F},
            {"size=3; no type", true, "no type", F},
            {"type=file;charset=UTF-8; žluťoučký kůň.txt", true, "žluťoučký kůň.txt", F},
            {"type=file; name; with; semicolons", true, "name; with; semicolons", F},
            {"type=file;  leading blank", true, " leading blank", F},
            {" factless.txt", true, "factless.txt", F},
            {"type=file;", false, "", F},
            {"type=file; ", false, "", F},
            {"garbage without facts", false, "", F},
            {"type file; x", false, "", F},
        });
}

// The first mode character picks the kind (d or D folder, l link, b, c, p or s Other, - file), and
// a + may follow the mode. The group column may be missing, a device shows "major, minor" where
// the size goes, and the date may carry a time, a year or be an ISO date. The name is the rest of
// the line with its blanks kept, and a link's name stops before " -> ". A line without a name,
// with an empty link name or with an unknown month is refused, as is a "total" line.
TEST(ListingParser, UnixLongListing) {
    ExpectLines(
        &TListingParser::ParseUnixLine,
        {
            {"-rw-r--r--   1 owner group    1234 Jan 01 12:00 a.txt", true, "a.txt", F},
            {"drwxr-xr-x   2 owner group    4096 Dec 31  2020 img", true, "img", D},
            {"Drwxr-xr-x   2 owner group    4096 Dec 31  2020 Caps", true, "Caps", D},
            {"-rw-r--r--   1 owner group      12 Mar  5 09:07 two  blanks .txt", true,
             "two  blanks .txt", F},
            {"-rw-r--r--   1 owner group      12 Mar  5 09:07  leading", true, " leading", F},
            {"lrwxrwxrwx   1 owner group       8 Feb 10 10:10 link -> ../a.txt", true, "link", L},
            {"brw-rw----   1 root  disk    8,   0 Feb 10 10:10 sda", true, "sda", O},
            {"crw-rw-rw-   1 root  root    1,   3 Feb 10 10:10 null", true, "null", O},
            {"prw-r--r--   1 owner group       0 Feb 10 10:10 fifo", true, "fifo", O},
            {"srwxr-xr-x   1 owner group       0 Feb 10 10:10 sock", true, "sock", O},
            {"-rw-r--r--   1 owner           77 Apr 30 23:59 no-group.txt", true, "no-group.txt",
             F},
            {"-rw-r--r--+  1 owner group      77 Apr 30 23:59 acl.txt", true, "acl.txt", F},
            {"-rw-r--r--   1 owner group      77 Apr 30 23:59 žluťoučký;kůň.txt", true,
             "žluťoučký;kůň.txt", F},
            {"drwxr-xr-x   2 owner group    4096 Jan 01 00:00 .", true, ".", D},
            {"-rw-r--r--   1 owner group      77 2024-01-31 23:59 iso date.txt", true,
             "iso date.txt", F},
            {"drwxr-xr-x   2 owner group    4096 2024-01-31 23:59 isodir", true, "isodir", D},
            // SFTP folder reads through libcurl: OpenSSH's long names.
            {"drwxr-xr-x    2 murno-test murno-test     4096 Dec 17 08:08 db dumps", true,
             "db dumps", D},
            {"-rw-r--r--    1 1001     1001           24 Dec 17  2025 read me now.txt", true,
             "read me now.txt", F},
            {"lrwxrwxrwx    1 murno-test murno-test        5 Dec 17 08:08 odkaz -> a.txt", true,
             "odkaz", L},
            {"total 48", false, "", F},
            {"-rw-r--r--   1 owner group    1234 Jan 01 12:00", false, "", F},
            {"lrwxrwxrwx   1 owner group       7 Feb 02 10:10  -> target", false, "", F},
            {"-rw-r--r--   1 owner group    1234 Foo 01 12:00 x", false, "", F},
            {"hello world", false, "", F},
        });
}

// A link's target is kept where the listing gives it, exactly as sent; where it does not
// (ProFTPD's and Pure-FTPd's MLSD), the target stays empty.
TEST(ListingParser, LinkTargets) {
    struct TCase {
        bool (*Parse)(std::string_view, TListingEntry&);
        const char* Line;
        const char* Target;
    };
    // A Unix link keeps the text after the arrow exactly, blanks, case and "." included. An MLSD
    // slink keeps what follows its colon, so an empty value or the symlink type leaves the target
    // empty.
    const TCase cases[] = {
        {&TListingParser::ParseUnixLine, "lrwxrwxrwx 1 o g 8 Feb 10 10:10 up -> ../A b.txt",
         "../A b.txt"},
        {&TListingParser::ParseUnixLine, "lrwxrwxrwx 1 o g 1 Feb 10 10:10 loop -> .", "."},
        {&TListingParser::ParseMlsdLine, "type=OS.unix=slink:/var/WWW; abs", "/var/WWW"},
        {&TListingParser::ParseMlsdLine, "type=OS.unix=slink:;size=7; dangling", ""},
        {&TListingParser::ParseMlsdLine, "type=OS.unix=symlink; proftpd", ""},
    };
    for (const TCase& c : cases) {
        TListingEntry entry;
        ASSERT_TRUE(c.Parse(c.Line, entry)) << c.Line;
        EXPECT_EQ(entry.Kind, TEntryKind::Link) << c.Line;
        EXPECT_EQ(entry.Target, c.Target) << c.Line;
    }
}

// A link line with more than one " -> " is split where the rest is as long as the line's
// size says (a link's size is the length of its target); where no split fits, the whole
// text is named as doubtful, never guessed at.
TEST(ListingParser, LinkLinesWithArrowsInNames) {
    struct TCase {
        const char* Line;
        const char* Name;
        const char* Target;
        TEntryDoubt Doubt;
    };
    // Worked splits of "arrow -> name -> x": size 1 matches the target "x" and size 9 matches
    // "name -> x". Size 3 matches neither, so the whole text becomes the name with LinkSplit. In
    // "p -> q -> r -> s", size 6 matches "r -> s", the split at the second arrow.
    const TCase cases[] = {
        {"lrwxrwxrwx 1 o g 1 Dec 18 02:08 arrow -> name -> x", "arrow -> name", "x",
         TEntryDoubt::None},
        {"lrwxrwxrwx 1 o g 9 Dec 18 02:08 arrow -> name -> x", "arrow", "name -> x",
         TEntryDoubt::None},
        {"lrwxrwxrwx 1 o g 6 Dec 18 02:08 p -> q -> r -> s", "p -> q", "r -> s", TEntryDoubt::None},
        {"lrwxrwxrwx 1 o g 12 Dec 18 02:08 with space -> nowhere else", "with space",
         "nowhere else", TEntryDoubt::None},
        // One arrow is the separator whatever the size says (as before).
        {"lrwxrwxrwx 1 o g 99 Dec 18 02:08 a -> b", "a", "b", TEntryDoubt::None},
        {"lrwxrwxrwx 1 o g 3 Dec 18 02:08 arrow -> name -> x", "arrow -> name -> x", "",
         TEntryDoubt::LinkSplit},
        // An arrow in a file's name is part of the name.
        {"-rw-r--r-- 1 o g 3 Dec 18 02:08 a -> b -> c", "a -> b -> c", "", TEntryDoubt::None},
    };
    for (const TCase& c : cases) {
        TListingEntry entry;
        ASSERT_TRUE(TListingParser::ParseUnixLine(c.Line, entry)) << c.Line;
        EXPECT_EQ(entry.Name, c.Name) << c.Line;
        EXPECT_EQ(entry.Target, c.Target) << c.Line;
        EXPECT_EQ(entry.Doubt, c.Doubt) << c.Line;
    }
    // The possible names of a link text with several arrows, one ending before each arrow, from
    // the shortest; the text after the last arrow is never a name.
    EXPECT_EQ(TListingParser::LinkNames("p -> q -> r"), (std::vector<std::string>{"p", "p -> q"}));
}

// The MLSD listings of the servers measured: ProFTPD's (which leaves out links it cannot
// resolve) by its facts, even where a folder shows nothing but itself; Pure-FTPd's and
// pyftpdlib's (complete) not.
TEST(ListingParser, MlsdThatMayOmitLinks) {
    struct TCase {
        const char* Name;
        const char* Listing;
        bool MayOmit;
    };
    // In these cases the result is true exactly where a UNIX.owner or UNIX.ownername fact stands
    // among the facts. A symlink type alone does not count, and neither do XUNIX.owner or facts
    // that only appear after the blank, inside the name. Listings carrying only UNIX.uid, unix.uid
    // or no lines give false.
    const TCase cases[] = {
        {"ProFTPD, only its own entries",
         "modify=20261218020832;perm=flcdmpe;type=cdir;unique=FE00UA825B1;UNIX.group=995;"
         "UNIX.groupname=murno-test;UNIX.mode=0755;UNIX.owner=999;UNIX.ownername=murno-test; .\r\n"
         "modify=20261218020832;perm=flcdmpe;type=pdir;unique=FE00UA825A1;UNIX.group=995;"
         "UNIX.groupname=murno-test;UNIX.mode=0755;UNIX.owner=999;UNIX.ownername=murno-test; "
         "..\r\n",
         true},
        {"ProFTPD, a link", "type=OS.unix=symlink;size=1;UNIX.ownername=u; dot\r\n", true},
        {"a link typed as ProFTPD does, without its facts", "type=OS.unix=symlink;size=1; d\r\n",
         false},
        {"ProFTPD, owner only", "type=file;size=3;UNIX.owner=999; a.txt\r\n", true},
        {"Pure-FTPd",
         "type=OS.unix=slink:;size=1;modify=20261218020832;UNIX.mode=0777;UNIX.uid=999;"
         "UNIX.gid=995;unique=fe00ga820f3; b\r\n"
         "type=cdir;sizd=4096;modify=20261218020832;UNIX.mode=0755;UNIX.uid=999;UNIX.gid=995;"
         "unique=fe00ga820c4; .\r\n",
         false},
        {"pyftpdlib",
         "type=file;size=5;perm=r;modify=20240101120000;unix.mode=0644;unix.uid=0;unix.gid=0;"
         "unique=803g1; a.txt\r\n",
         false},
        {"the facts only in a name", "type=file;size=5; x;UNIX.owner=1\r\n", false},
        {"a look-alike fact", "type=file;XUNIX.owner=1; a\r\n", false},
        {"empty", "", false},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(TListingParser::MayOmitLinks(c.Listing), c.MayOmit) << c.Name;
    }
}

// Dates are month-day-year with two or four year digits, separated by dashes only, and the time is
// hh:mm with AM or PM or in 24-hour form. A column of <DIR> in any case marks a folder; otherwise
// that column must be all digits. The name is the rest of the line with its inner blanks kept, and
// a folder line with no name is refused.
TEST(ListingParser, DosListing) {
    ExpectLines(&TListingParser::ParseDosLine,
                {
                    {"12-17-26  01:02AM       <DIR>          img", true, "img", D},
                    {"12-17-26  01:02PM                 1234 a.txt", true, "a.txt", F},
                    {"01-05-2024  13:45       <dir>          lower", true, "lower", D},
                    {"12-17-26  01:02AM                   12 with  blanks.txt", true,
                     "with  blanks.txt", F},
                    {"12-17-26  01:02AM                    0 ž.txt", true, "ž.txt", F},
                    {"12-17-26  01:02AM                 12AB x", false, "", F},
                    {"12/17/26  01:02AM                 1 x", false, "", F},
                    {"12-17-26  noon                    1 x", false, "", F},
                    {"12-17-26  01:02AM       <DIR>", false, "", F},
                });
}

// The size a listing gives a file, in each format; -1 where it gives none or an unusable one.
TEST(ListingParser, SizesOfFiles) {
    struct TCase {
        bool (*Parse)(std::string_view, TListingEntry&);
        const char* Line;
        int64_t Size;
    };
    // The MLSD size fact matches in any case and reads as a 64-bit number, so 9000000000 fits. A
    // missing size, trailing junk or a value beyond int64 gives -1. Unix lines read the size
    // column with or without a group column, and a DOS <DIR> line has none.
    const TCase cases[] = {
        {&TListingParser::ParseMlsdLine, "type=file;size=5;modify=20240101120000; a.txt", 5},
        {&TListingParser::ParseMlsdLine, "Size=9000000000;type=file; big", 9000000000},
        {&TListingParser::ParseMlsdLine, "type=file;modify=20240101120000; a.txt", -1},
        {&TListingParser::ParseMlsdLine, "type=file;size=5x; odd", -1},
        {&TListingParser::ParseMlsdLine, "type=file;size=99999999999999999999; huge", -1},
        {&TListingParser::ParseUnixLine, "-rw-r--r-- 1 owner group 1234 Jan 01 12:00 a b", 1234},
        {&TListingParser::ParseUnixLine, "-rw-r--r-- 1 owner 77 2024-01-31 12:00 iso", 77},
        {&TListingParser::ParseDosLine, "12-17-26  01:02AM                 4321 a.txt", 4321},
        {&TListingParser::ParseDosLine, "12-17-26  01:02AM       <DIR>          b", -1},
    };
    for (const TCase& c : cases) {
        TListingEntry entry;
        ASSERT_TRUE(c.Parse(c.Line, entry)) << c.Line;
        EXPECT_EQ(entry.Size, c.Size) << c.Line;
    }
}

TEST(ListingParser, WholeListingsPickTheFormatThatReadsThem) {
    struct TCase {
        std::string listing;
        std::vector<TListingEntry> entries;
    };
    // The Unix rows show a date with a year read as midnight UTC with Day precision, modes taken
    // from the permission string (rw-r--r-- gives 0644) and the total line skipped. DOS lines give
    // no mode, and a <DIR> line gives no size. Text that no format reads yields no entries.
    const std::vector<TCase> cases = {
        {"type=file;size=1; a\r\ntype=dir; b\r\n", {Entry("a", F, 1), Entry("b", D)}},
        {"total 8\r\n-rw-r--r-- 1 o g 1 Jan 01  2020 a\r\n"
         "drwxr-xr-x 2 o g 4096 Jan 01  2020 b\r\n",
         {Entry("a", F, 1, cNewYear2020, Day, 0644), Entry("b", D, 4096, cNewYear2020, Day, 0755)}},
        {"12-17-26  01:02AM       <DIR>          b\r\n"
         "12-17-26  01:02AM                    1 a\r\n",
         {Entry("b", D, -1, cDosMorning, Minute), Entry("a", F, 1, cDosMorning, Minute)}},
        // A lone CR and a lone LF both end a line.
        {"type=file; a\rtype=file; b\ntype=file; c", {Entry("a", F), Entry("b", F), Entry("c", F)}},
        // A Unix name that looks like facts does not turn the listing into MLSD.
        {"-rw-r--r-- 1 o g 1 Jan 01  2020 x=1; y\r\n-rw-r--r-- 1 o g 1 Jan 01  2020 z\r\n",
         {Entry("x=1; y", F, 1, cNewYear2020, Day, 0644),
          Entry("z", F, 1, cNewYear2020, Day, 0644)}},
        {"", {}},
        {"Unrecognised output\r\nof some server\r\n", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TListingParser::Parse(c.listing), c.entries) << c.listing;
    }
}

// The permission bits, where a listing gives them: a restore gives them back to a file it
// replaces.
TEST(ListingParser, PermissionBits) {
    // Setuid, setgid and sticky bits come from s/S and t/T in the execute places; lowercase also
    // sets execute, uppercase does not. So -rwsr-S--T is 04000+02000+01000 plus 0740, that is
    // 07740. MLSD's mode fact is octal in any case of its name. A non-octal digit (99), too large
    // a value (17777) or an empty value gives -1, as do a missing fact and DOS lines.
    const struct {
        const char* Line;
        int Mode;
    } cases[] = {
        {"-rw------- 1 o g 1 Jan 01  2020 wp-config.php", 0600},
        {"-rwxr-x--x 1 o g 1 Jan 01  2020 a", 0751},
        {"-rwsr-S--T 1 o g 1 Jan 01  2020 a", 07740},
        {"drwxrwxrwt 2 o g 1 Jan 01  2020 tmp", 01777},
        {"type=file;size=1;UNIX.mode=0640; a", 0640},
        {"type=file;size=1;unix.mode=4755; a", 04755},
        {"type=file;size=1;UNIX.mode=99; a", -1},
        {"type=file;size=1;UNIX.mode=17777; a", -1},
        {"type=file;size=1;UNIX.mode=; a", -1},
        {"type=file;size=1; a", -1},
        {"12-17-26  01:02AM                    1 a", -1},
    };
    for (const auto& c : cases) {
        const std::vector<TListingEntry> entries = TListingParser::Parse(c.Line);
        ASSERT_EQ(entries.size(), 1u) << c.Line;
        EXPECT_EQ(entries[0].Mode, c.Mode) << c.Line;
    }
}

// Each format's time, in its own precision; a date that does not exist gives none.
TEST(ListingParser, TimesOfEntries) {
    struct TCase {
        const char* line;
        int64_t time;
        TTimePrecision precision;
    };
    const TCase cases[] = {
        {"type=file;size=5;modify=20240101120000; a", 1704110400, Second},
        {"type=file;Modify=20240101120000.123; a", 1704110400, Second},
        {"type=dir;modify=19991231235959; d", 946684799, Second},
        {"type=file;modify=2024010112; a", -1, None},
        {"type=file;modify=20240231120000; a", -1, None},
        {"type=file;modify=2024013112000x; a", -1, None},
        {"type=file;size=5; a", -1, None},
        {"-rw-r--r-- 1 o g 1 Jan 01  2020 a", cNewYear2020, Day},
        {"-rw-r--r-- 1 o g 1 Feb 30  2020 a", -1, None},
        {"-rw-r--r-- 1 o g 77 2024-01-31 23:59 iso", 1706745540, Minute},
        {"-rw-r--r-- 1 o g 77 2024-01-31 24:59 iso", -1, None},
        {"12-17-26  01:02AM                    1 a", cDosMorning, Minute},
        {"12-17-26  01:02PM                    1 a", 1797512520, Minute},
        {"12-17-2026  12:02AM                  1 a", 1797465720, Minute},
        {"12-17-26  13:02                      1 a", 1797512520, Minute},
        {"12-17-26  13:02PM                    1 a", -1, None},
    };
    for (const TCase& c : cases) {
        const auto entries = TListingParser::Parse(c.line);
        ASSERT_EQ(entries.size(), 1u) << c.line;
        EXPECT_EQ(entries[0].Time, c.time) << c.line;
        EXPECT_EQ(entries[0].Precision, c.precision) << c.line;
    }
}

// A long listing shows the time instead of the year for the last half year: the date is the
// latest one not more than a day after now (a server a little ahead of us stays this year).
TEST(ListingParser, DatesWithoutAYearAreTheLatestNotAheadOfNow) {
    // UnixTime takes now as a parameter, so these cases do not depend on the clock.
    constexpr int64_t cNow = 1797523200;  // 2026-12-17 16:00 UTC
    struct TCase {
        const char* month;
        const char* day;
        const char* timeOrYear;
        bool read;
        int64_t time;
        TTimePrecision precision;
    };
    // Against cNow, Dec 17 at 18:00 is within the allowed day ahead and stays in 2026, while Dec
    // 19 is two days ahead and falls back to 2025. Jan 5 has already passed in 2026, and Feb 29
    // takes the latest year that has it, 2024. A refused date leaves Time at -1 and precision
    // None.
    const TCase cases[] = {
        {"Dec", "17", "18:00", true, 1797530400, Minute},  // two hours ahead: this year
        {"Dec", "19", "10:00", true, 1766138400, Minute},  // two days ahead: last year
        {"Jan", "5", "09:07", true, 1767604020, Minute},
        {"feb", "29", "10:10", true, 1709201400, Minute},  // the last leap year
        {"Jan", "1", "2020", true, cNewYear2020, Day},
        {"Foo", "1", "10:00", false, -1, None},
        {"Jan", "32", "10:00", false, -1, None},
        {"Jan", "3", "25:00", false, -1, None},
    };
    for (const TCase& c : cases) {
        TListingEntry entry;
        EXPECT_EQ(TListingParser::UnixTime(c.month, c.day, c.timeOrYear, cNow, entry), c.read)
            << c.month << " " << c.day << " " << c.timeOrYear;
        EXPECT_EQ(entry.Time, c.time) << c.month << " " << c.day << " " << c.timeOrYear;
        EXPECT_EQ(entry.Precision, c.precision) << c.month << " " << c.day;
    }
}

}  // namespace
