/*
 * Checks how an MLSD listing and a Unix long listing of the same folder are merged, and when the
 * long listing is taken to cover MLSD. Each case is raw server text built by the line helpers
 * below. That text is read by TListingParser::Parse and then passed to TListingMerge::Merge or
 * Covers, so the parser and the merge are tested together. Merged entries are compared in order by
 * name, kind, target and doubt, after the folder's own . and .. entries are dropped.
 */
#include "backup/ftp/TListingMerge.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Short names keep the expected rows on one line; None is the doubt of an entry read without
// ambiguity.
constexpr auto F = TEntryKind::File;
constexpr auto L = TEntryKind::Link;
constexpr auto None = TEntryDoubt::None;

// Only these four fields of a merged entry are compared, so its size, time and mode play no part
// here.
struct TExpected {
    std::string Name;
    TEntryKind Kind;
    std::string Target;
    TEntryDoubt Doubt;
};

// ProFTPD's facts of a folder's own entries, which its MLSD sends even when it leaves every
// other entry out.
const std::string cOwn =
    "modify=20261218020832;perm=flcdmpe;type=cdir;UNIX.mode=0755;UNIX.owner=999; .\r\n"
    "modify=20261218020832;perm=flcdmpe;type=pdir;UNIX.mode=0755;UNIX.owner=999; ..\r\n";
// The long listing's lines for the same two entries. A folder holding nothing else still answers
// with these lines, which is what separates an empty folder from an empty answer in Covers.
const std::string cOwnLong =
    "drwxr-xr-x   2 u g     4096 Dec 18 02:08 .\r\n"
    "drwxr-xr-x   6 u g     4096 Dec 18 02:08 ..\r\n";

// Builds one MLSD line with fixed facts and the given type. The name follows the single blank
// after the facts, so a name such as "p -> q" passes through whole.
std::string Mlsd(const std::string& type, const std::string& name) {
    return "modify=20261218020832;perm=adfrw;size=1;type=" + type + ";UNIX.owner=999; " + name +
           "\r\n";
}

// Builds one long-listing line with the given mode, size and text, where text is a name or, for a
// link, "name -> target". For a link whose text holds several arrows the size picks the split:
// size 1 splits "arrow -> name -> x" before "x".
std::string Long(const std::string& mode, int size, const std::string& text) {
    return mode + "   1 u g " + std::to_string(size) + " Dec 18 02:08 " + text + "\r\n";
}

}  // namespace

// Both listings as the servers send them, read by the parser, then merged: MLSD's entries in
// its order with their targets, then what only the long listing shows.
TEST(ListingMerge, AddsTheLinksMlsdLeavesOutAndNamesWhatCannotBeTold) {
    const std::string sym = "OS.unix=symlink";
    struct TCase {
        const char* Name;
        std::string Mlsd;
        std::string Long;
        std::vector<TExpected> Expected;
    };
    // The second case keeps dot's target empty because the long listing has no line for it, and
    // appends outside and x after MLSD's three entries. In the third case size 99 fits no split of
    // "m -> n -> o" (the targets would be 6 or 1 bytes), so the whole text becomes the name with
    // LinkSplit. The line "p -> q -> r" adds no row, since MLSD already lists "p -> q". The device
    // line is absent from the fourth case's rows.
    const TCase cases[] = {
        {"a folder of nothing but a dangling link, a loop and a name with blanks",
         cOwn,
         cOwnLong + Long("lrwxrwxrwx", 1, "a -> b") + Long("lrwxrwxrwx", 1, "b -> a") +
             Long("lrwxrwxrwx", 7, "dangling -> nowhere") +
             Long("lrwxrwxrwx", 12, "with space -> nowhere else"),
         {{"a", L, "b", None},
          {"b", L, "a", None},
          {"dangling", L, "nowhere", None},
          {"with space", L, "nowhere else", None}}},
        {"links MLSD lists get their targets; a link the long listing hides keeps none",
         cOwn + Mlsd(sym, "dirlink") + Mlsd("file", "file.txt") + Mlsd(sym, "dot"),
         cOwnLong + Long("lrwxrwxrwx", 6, "dirlink -> ../sub") + Long("-rw-r--r--", 3, "file.txt") +
             Long("lrwxrwxrwx", 4, "outside -> /etc") + Long("lrwxrwxrwx", 1, "x -> y"),
         {{"dirlink", L, "../sub", None},
          {"file.txt", F, "", None},
          {"dot", L, "", None},
          {"outside", L, "/etc", None},
          {"x", L, "y", None}}},
        {"arrows in names: split by the size, or named and left out",
         cOwn + Mlsd(sym, "p -> q"),
         cOwnLong + Long("lrwxrwxrwx", 1, "arrow -> name -> x") +
             Long("lrwxrwxrwx", 99, "p -> q -> r") + Long("lrwxrwxrwx", 99, "m -> n -> o"),
         {{"p -> q", L, "", None},
          {"arrow -> name", L, "x", None},
          {"m -> n -> o", L, "", TEntryDoubt::LinkSplit}}},
        {"what only the long listing shows, not as a link with a target",
         cOwn,
         cOwnLong + Long("-rw-r--r--", 3, "new.txt") + Long("crw-rw-rw-", 0, "device") +
             Long("drwxr-xr-x", 4096, "new folder"),
         {{"new.txt", F, "", TEntryDoubt::OnlyInLongListing},
          {"new folder", TEntryKind::Folder, "", TEntryDoubt::OnlyInLongListing}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::vector<TListingEntry> merged =
            TListingMerge::Merge(TListingParser::Parse(c.Mlsd), TListingParser::Parse(c.Long));
        std::vector<TExpected> got;
        for (const TListingEntry& entry : merged) {
            // Dropping the folder's own entries here keeps the expected rows free of them,
            // whatever the merge does with those lines.
            if (entry.Name != "." && entry.Name != "..") {
                got.push_back({entry.Name, entry.Kind, entry.Target, entry.Doubt});
            }
        }
        ASSERT_EQ(got.size(), c.Expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].Name, c.Expected[i].Name) << i;
            EXPECT_EQ(got[i].Kind, c.Expected[i].Kind) << got[i].Name;
            EXPECT_EQ(got[i].Target, c.Expected[i].Target) << got[i].Name;
            EXPECT_EQ(got[i].Doubt, c.Expected[i].Doubt) << got[i].Name;
        }
    }
}

// A long listing is trusted to show what MLSD leaves out only where it shows the folder at
// all: a line at least, and every file and folder MLSD lists (links apart: ProFTPD's long
// listing hides those to the folder itself or above it).
TEST(ListingMerge, LongListingCoversMlsdOnlyWhereItShowsItsFilesAndFolders) {
    const std::string sym = "OS.unix=symlink";
    struct TCase {
        const char* Name;
        std::string Mlsd;
        std::string Long;
        bool Covers;
    };
    // A folder showing only . and .. is covered when the long listing also has its own lines, but
    // a wholly empty answer is not. A link MLSD lists and the long listing lacks (dot) still
    // leaves the folder covered, while a missing file, even .htaccess, or a missing folder does
    // not.
    const TCase cases[] = {
        {"a folder of links only", cOwn, cOwnLong + Long("lrwxrwxrwx", 1, "a -> b"), true},
        {"an empty folder", cOwn, cOwnLong, true},
        {"a link it hides", cOwn + Mlsd(sym, "dot") + Mlsd("file", "f"),
         cOwnLong + Long("-rw-r--r--", 1, "f"), true},
        {"an empty answer", cOwn, "", false},
        {"an empty answer for a file", cOwn + Mlsd("file", "f"), "", false},
        {"a file missing", cOwn + Mlsd("file", "f") + Mlsd("file", ".htaccess"),
         cOwnLong + Long("-rw-r--r--", 1, "f"), false},
        {"a folder missing", cOwn + Mlsd("dir", "sub"), cOwnLong, false},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(
            TListingMerge::Covers(TListingParser::Parse(c.Mlsd), TListingParser::Parse(c.Long)),
            c.Covers)
            << c.Name;
    }
}
