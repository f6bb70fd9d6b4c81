/*
 * Tests how folder listings that a server cuts off after a fixed number of entries are handled.
 * TListingParts::Merge joins a forward listing and a reverse-ordered listing of the same folder
 * into one list only when the two parts leave no room for a missing or changed name. TFtpDownload
 * is then run end to end against two servers: a scripted peer that cuts listings and a real
 * Pure-FTPd. The download must either fetch the big folder whole or skip it and report it
 * unreadable.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>

#include "backup/ftp/TFtpDownload.h"
#include "backup/ftp/TListingParts.h"
#include "common/Texts.h"
#include "support/TFtpTestServer.h"
#include "support/TFtpdTestServer.h"
#include "support/TRecordingReporter.h"
#include "support/TTempDir.h"
#include "support/TTestUser.h"
#include "support/TestFiles.h"

// A folder with more entries than the server puts into one listing is read whole in parts
// where the parts prove it, and is otherwise an unreadable folder, never a partial one.

using ::testing::Contains;
using ::testing::ElementsAreArray;
using ::testing::Not;

namespace {

namespace fs = std::filesystem;

// Builds one long-format listing line. Only the name varies, so each part's order depends on names
// alone.
std::string Line(const std::string& name) {
    return "-rw-r--r--    1 owner    group          1 Jan 01 00:00 " + name + "\r\n";
}

std::string Lines(std::initializer_list<const char*> names) {
    std::string text;
    for (const char* name : names) {
        text += Line(name);
    }
    return text;
}

// "f0000", "f0001", ...: names in the order of their numbers.
std::string FileName(int number) {
    std::string digits = std::to_string(number);
    return "f" + std::string(4 - digits.size(), '0') + digits;
}

// The names of the files below a folder, relative to it.
std::set<std::string> LocalFiles(const std::string& root) {
    std::set<std::string> names;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        if (item.is_regular_file()) {
            names.insert(fs::relative(item.path(), root).string());
        }
    }
    return names;
}

// What a walk of "/www/" that holds "big/" with files f0000, f0001, ... and "top.txt"
// must bring: every file, or (when the folder cannot be read whole) all but big/.
std::set<std::string> Expected(int files, bool whole) {
    // When the folder is not whole the loop never runs, leaving only top.txt.
    std::set<std::string> names = {"top.txt"};
    for (int i = 0; whole && i < files; ++i) {
        names.insert("big/" + FileName(i));
    }
    return names;
}

}  // namespace

// Merge succeeds only when the parts share at least one name and the forward part rises in byte
// order while the backward part falls. The shared names must also agree. A backward part that was
// not cut is the whole folder by itself. Parts that only touch, leave a gap, lose a name, come
// back unsorted or hold an unreadable line give no result.
TEST(ListingPartsTest, MergesOnlyPartsThatProveTheWholeFolder) {
    struct TCase {
        const char* Name;
        std::string Forward;
        std::string Backward;
        bool BackwardCut;
        std::vector<std::string> Merged;  // empty: not proven
    };
    const TCase cases[] = {
        {"overlapping parts",
         Lines({".", "..", "a", "b"}),
         Lines({"d", "c", "b"}),
         true,
         {".", "..", "a", "b", "c", "d"}},
        {"a backward part not cut is the folder",
         Lines({"a", "b"}),
         Lines({"c", "b", "a"}),
         false,
         {"a", "b", "c"}},
        {"byte order: UTF-8 after ASCII",
         Lines({"\"q", "-d", "Z", "a"}),
         Lines({"\xC5\xBE", "\xC4\x8D", "a"}),
         true,
         {"\"q", "-d", "Z", "a", "\xC4\x8D", "\xC5\xBE"}},
        {"parts that only touch may miss a name between them",
         Lines({"a", "b"}),
         Lines({"d", "c"}),
         true,
         {}},
        {"a gap between the parts", Lines({"a", "b"}), Lines({"e", "d"}), true, {}},
        {"a name gone between the parts", Lines({"a", "b", "c"}), Lines({"d", "c", "a"}), true, {}},
        {"a server that ignores -r", Lines({"a", "b", "c"}), Lines({"a", "b", "c"}), true, {}},
        {"an unsorted part", Lines({"b", "a", "c"}), Lines({"d", "c", "b"}), true, {}},
        {"a line that cannot be read",
         Lines({"a", "b"}) + "garbage\r\n",
         Lines({"c", "b"}),
         true,
         {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto merged = TListingParts::Merge(c.Forward, c.Backward, c.BackwardCut);
        if (c.Merged.empty()) {
            EXPECT_FALSE(merged.has_value());
            continue;
        }
        ASSERT_TRUE(merged.has_value());
        std::vector<std::string> names;
        // Collects names in the merged order, so the result must also come out in byte order.
        for (const TListingEntry& entry : *merged) {
            names.push_back(entry.Name);
        }
        EXPECT_THAT(names, ElementsAreArray(c.Merged));
    }
}

// Both the scripted peer (pyftpdlib cutting listings as Pure-FTPd does) and Pure-FTPd itself.
TEST(CappedListingTest, FolderUpToTwiceTheCapComesWholeAndALargerOneIsUnreadable) {
    // With cap 4 and 7 files, forward gives f0000 to f0003 and backward gives f0006 to f0003,
    // sharing f0003. With 8 files the parts are f0000 to f0003 and f0007 to f0004, which only
    // touch. With Pure-FTPd at cap 500 and 900 files, "." and ".." take two forward slots, so
    // forward ends at f0497 and backward reaches down to f0400.
    struct TCase {
        const char* Name;
        bool PureFtpd;
        int Cap;
        int Files;  // in big/
        bool Whole;
    };
    // Pure-FTPd's long listing also names "." and "..", which count against its cap.
    const TCase cases[] = {
        {"scripted, cap 4, 7 files", false, 4, 7, true},
        {"scripted, cap 4, 8 files: the parts only touch", false, 4, 8, false},
        {"scripted, cap 4, 11 files", false, 4, 11, false},
        {"Pure-FTPd, cap 500, 900 files", true, 500, 900, true},
        {"Pure-FTPd, cap 500, 1100 files", true, 500, 1100, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Both servers are built for every case, but only the one the case needs is started.
        TFtpTestServer scripted;
        TFtpdTestServer pure(TFtpdTestServer::TKind::PureFtpd);
        const std::string root = c.PureFtpd ? pure.Root() : scripted.Root();
        WriteFileBytes(root + "www/top.txt", "top");
        for (int i = 0; i < c.Files; ++i) {
            WriteFileBytes(root + "www/big/" + FileName(i), "x");
        }
        TRunSettings settings;
        if (c.PureFtpd) {
            pure.SetListingCap(c.Cap);
            pure.Start(std::nullopt);
            settings.FtpAddress = "127.0.0.1:" + std::to_string(pure.Port());
            settings.FtpUserName = TTestUser::Name;
            settings.FtpPassword = TTestUser::Password;
        } else {
            // The scripted peer takes its cap as a command-line option. Pure-FTPd's cap is set
            // through SetListingCap before Start.
            scripted.Start({"--cap-listings", std::to_string(c.Cap)});
            settings.FtpAddress = scripted.Address();
            settings.FtpUserName = TFtpTestServer::User;
            settings.FtpPassword = TFtpTestServer::Password;
        }
        settings.FtpDir = "/www/";
        TFtpClient ftp;
        TRecordingReporter reporter;
        TRegionalSettings regional;
        // Receives an entry for each downloaded file; its size must match the expected file count.
        std::vector<std::string> lfile;
        TTempDir tmp;
        TFtpDownload download(ftp, reporter, regional, lfile);
        download.Run(settings, tmp.Path());

        EXPECT_EQ(LocalFiles(tmp.Path()), Expected(c.Files, c.Whole)) << reporter.Log();
        EXPECT_EQ(lfile.size(), Expected(c.Files, c.Whole).size());
        // The expected report line wraps the server's own truncation reply ("Output truncated to N
        // matches") for /www/big/.
        const std::string unreadable = Texts::Backup::FolderUnreadable(
            "/www/big/", Texts::Backup::ListingTruncated("Output truncated to " +
                                                         std::to_string(c.Cap) + " matches"));
        // A whole folder must not be reported, and a cut one must be counted and reported exactly
        // once.
        if (c.Whole) {
            EXPECT_EQ(download.UnreadableFolders(), 0) << reporter.Log();
            EXPECT_THAT(reporter.Lines(), Not(Contains(unreadable)));
        } else {
            EXPECT_EQ(download.UnreadableFolders(), 1) << reporter.Log();
            EXPECT_THAT(reporter.Lines(), Contains(unreadable)) << reporter.Log();
        }
    }
}
