/*
 * Tests how the archive folder is prepared and cleaned. Check takes a chosen backup folder, the
 * download folder and the FTP user name, and either returns with the folder created and probed, or
 * throws an EMurnoError whose kind and full text are compared. Refusals come from the folder's
 * place relative to the download folder, from a path that cannot be a folder, from the disk, or
 * from the user name. RemoveStaleTemporaries is tested on names produced by TArchiveStream itself,
 * so it follows the writer's real naming rather than a copy of it.
 */
#include "backup/run/TArchiveFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "backup/archive/TArchiveStream.h"
#include "common/EMurnoError.h"
#include "support/TRecordingReporter.h"
#include "support/TTempDir.h"
#include "support/TTmpfsMount.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;

// Lists only direct entries, not recursively; a set makes comparisons independent of directory
// order.
std::set<std::string> Entries(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

struct TCheckCase {
    const char* Title;
    std::string Folder;  // below the data folder; "{TMP}" stands for the download folder
    std::string User;
    TErrorKind Kind;   // of the refusal; Internal: accepted
    std::string Text;  // the refusal's text, "{F}" the folder, "{TMP}" the download folder
};

TEST(TArchiveFolder, RefusesAFolderItCannotUseBeforeAnythingIsAsked) {
    TTempDir data;
    const std::string tmp = data / "tmp/";
    fs::create_directories(tmp);
    fs::create_directories(data / "real");
    // A link to the download folder reaches it without spelling "tmp", and the case below it
    // through this link expects a refusal.
    fs::create_symlink(data / "tmp", data / "link-to-tmp");
    // A regular file where a folder is expected, so "blocker/sub/" cannot be created and is
    // refused as LocalFile.
    WriteFileBytes(data / "blocker", "a file where a folder should be");
    const std::string denied =
        "Uživatele FTP „{U}“ nelze použít v názvu archivu (obsahuje znak \\ / : * ? \" < > | nebo "
        "je prázdný). Archiv se jmenuje podle uživatele: opravte ho v nastavení.";
    const std::string inside =
        "Složku pro zálohy {F} nelze použít: leží v dočasné složce {TMP}, kterou Murno po každé "
        "záloze maže. Zvolte v nastavení jinou složku pro zálohy.";
    // "tmpzalohy/" begins with the same letters as "tmp" yet is accepted, so being inside the
    // download folder is judged by whole path parts, not by a string prefix.
    const std::vector<TCheckCase> cases = {
        {"the data folder", "", "web", TErrorKind::Internal, ""},
        {"a new folder", "zalohy/nove/", "web", TErrorKind::Internal, ""},
        {"a sibling that starts like tmp", "tmpzalohy/", "web", TErrorKind::Internal, ""},
        {"the download folder", "tmp/", "web", TErrorKind::Settings, inside},
        {"the download folder without delimiter", "tmp", "web", TErrorKind::Settings, inside},
        {"below the download folder", "tmp/zalohy/", "web", TErrorKind::Settings, inside},
        {"below it through ..", "real/../tmp/x", "web", TErrorKind::Settings, inside},
        {"below it through a link", "link-to-tmp/x/", "web", TErrorKind::Settings, inside},
        {"below a file", "blocker/sub/", "web", TErrorKind::LocalFile,
         "Do složky pro zálohy nelze zapisovat: \"{F}\": část cesty není složka"},
        {"a user with a separator", "", "../web", TErrorKind::Settings, denied},
        {"a user with a colon", "", "web:1", TErrorKind::Settings, denied},
        {"no user", "", "", TErrorKind::Settings, denied},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Title);
        // An empty Folder makes this the data folder itself.
        const std::string folder = data / c.Folder;
        std::string text = c.Text;
        // Fills the marks in the expected text; e.g. the user "web:1" appears inside „“ and "{F}"
        // becomes the full path under data.
        for (const auto& [mark, value] : {std::pair<std::string, std::string>{"{F}", folder},
                                          {"{TMP}", tmp},
                                          {"{U}", c.User}}) {
            // Searches from the start again after each replacement, which relies on no value
            // containing its own mark.
            for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark)) {
                text.replace(at, mark.size(), value);
            }
        }
        try {
            TArchiveFolder::Check(folder, tmp, c.User);
            EXPECT_EQ(c.Kind, TErrorKind::Internal) << "accepted";
            // Accepted folders exist after the call even when they did not before, as
            // "zalohy/nove/".
            EXPECT_TRUE(fs::is_directory(folder));
            // The probe leaves nothing behind.
            for (const std::string& name : Entries(folder)) {
                EXPECT_FALSE(TArchiveFolder::IsTemporaryName(name)) << name;
            }
        } catch (const EMurnoError& e) {
            EXPECT_EQ(e.Kind(), c.Kind);
            EXPECT_EQ(std::string(e.what()), text);
        }
    }
    // No case, accepted or refused, leaves anything in the download folder, including those that
    // point inside it.
    EXPECT_EQ(Entries(tmp), std::set<std::string>{});
}

// Real file systems that refuse: read-only, and full to the last inode.
TEST(TArchiveFolder, AFolderOnADiskThatRefusesIsNamedWithTheReason) {
    TTempDir data;
    const std::string readOnly = data / "ro";
    const std::string full = data / "full";
    // The third argument gives a read-only mount; the ASSERT ends the test with the mount's error
    // if it failed.
    TTmpfsMount ro(readOnly, "size=64k", true);
    ASSERT_TRUE(ro.Mounted()) << ro.Error();
    // Only two inodes, one taken by the file written next, so creating anything more fails while
    // bytes remain.
    TTmpfsMount noInodes(full, "size=64k,nr_inodes=2");
    ASSERT_TRUE(noInodes.Mounted()) << noInodes.Error();
    WriteFileBytes(full + "/one", "x");

    const struct {
        std::string Folder;
        TErrorKind Kind;
        std::string Start;
    } cases[] = {
        {readOnly, TErrorKind::LocalPermission,
         "Do složky pro zálohy nelze zapisovat: \"" + readOnly + "/\": disk je jen pro čtení"},
        {full, TErrorKind::DiskFull, "Na disku se složkou " + full + "/ došlo místo."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Folder);
        try {
            // The download folder here is never created, so any refusal comes from the disk, not
            // from the folder's place.
            TArchiveFolder::Check(c.Folder, data / "tmp/", "web");
            ADD_FAILURE() << "accepted";
        } catch (const EMurnoError& e) {
            EXPECT_EQ(e.Kind(), c.Kind);
            // Only the start of the text is compared; it names the folder with a trailing "/"
            // though the folder was passed without one.
            EXPECT_EQ(std::string(e.what()).rfind(c.Start, 0), 0u) << e.what();
        }
    }
}

// Only the archive writer's own temporary names, and only regular files, are removed.
TEST(TArchiveFolder, RemovesOnlyTheStaleTemporaryArchives) {
    TTempDir data;
    TTempDir outside;
    const std::string folder = data / "zalohy/";
    fs::create_directories(folder);
    // Names the writer really gives, from the writer itself.
    std::vector<std::string> stale;
    // Each loop gives a fresh stream and name; the copy is made while that stream's temporary file
    // exists.
    for (int i = 0; i < 2; ++i) {
        TArchiveStream stream(folder);
        stale.push_back(stream.TemporaryPath());
        fs::copy_file(stream.TemporaryPath(), stream.TemporaryPath() + ".kept");
    }
    // Putting the copies back under the writer's names after the streams are gone recreates the
    // leftovers of an interrupted run.
    for (const std::string& path : stale) {
        fs::rename(path + ".kept", path);  // as a killed run leaves it
    }
    // Mixed letters and digits after ".murno-" still match the writer's pattern.
    WriteFileBytes(folder + ".murno-Ab12Cd.tmp", "left by a SIGKILL");
    // Each differs in one point: the middle part's length, text before the dot, text after ".tmp",
    // an underscore, or no leading dot; the first is a finished archive.
    const std::vector<std::string> kept = {
        "web-17_12_26-2_30_00.zip", ".murno-abc.tmp",    ".murno-ABCDEFG.tmp", "x.murno-ABCDEF.tmp",
        ".murno-ABCDEF.tmp.zip",    ".murno-AB_DEF.tmp", "murno-ABCDEF.tmp"};
    for (const std::string& name : kept) {
        WriteFileBytes(folder + name, "someone else's");
    }
    // A folder and a link with valid temporary names must stay; the link points outside, so
    // removing through it would change target.txt.
    fs::create_directory(folder + ".murno-DIR001.tmp");
    WriteFileBytes(outside / "target.txt", "outside");
    fs::create_symlink(outside / "target.txt", folder + ".murno-LINK01.tmp");

    TRecordingReporter reporter;
    TArchiveFolder::RemoveStaleTemporaries(folder, reporter);

    std::set<std::string> expected(kept.begin(), kept.end());
    expected.insert(".murno-DIR001.tmp");
    expected.insert(".murno-LINK01.tmp");
    EXPECT_EQ(Entries(folder), expected);
    EXPECT_EQ(ReadFileBytes(outside / "target.txt"), "outside");
    // The hand-written leftover is removed and reported too, making three expected lines.
    stale.push_back(folder + ".murno-Ab12Cd.tmp");
    std::vector<std::string> lines = reporter.Lines();
    std::vector<std::string> wanted;
    for (const std::string& path : stale) {
        wanted.push_back("Mažu nedokončený archiv přerušené zálohy " + path);
    }
    // Both sides are sorted because removal follows directory order, which is unspecified.
    std::sort(lines.begin(), lines.end());
    std::sort(wanted.begin(), wanted.end());
    EXPECT_EQ(lines, wanted);

    // A folder that does not exist yet holds nothing stale.
    TArchiveFolder::RemoveStaleTemporaries(data / "none/", reporter);
    // The missing folder neither throws nor reports, so the count stays at the three earlier
    // lines.
    EXPECT_EQ(reporter.Lines().size(), 3u);
}

}  // namespace
