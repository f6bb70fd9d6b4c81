/*
 * Tests TExclusiveFile, which creates a file only when nothing exists at the path and then writes,
 * closes, discards or hands over its descriptor. Create reports Created, Exists or Failed, and
 * ErrorText gives the system reason for a failure.
 */
#include "common/TExclusiveFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/TTempDir.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;
using TResult = TExclusiveFile::TResult;

TEST(TExclusiveFile, NewFileGetsItsBytesAndMode) {
    TTempDir dir;
    const std::string path = dir / "new";
    TExclusiveFile file;
    // The umask is 0 during Create so the requested 0640 reaches the file unmasked; the old mask
    // is restored right after.
    const mode_t oldMask = ::umask(0);
    const TResult created = file.Create(path, 0640);
    ::umask(oldMask);
    ASSERT_EQ(created, TResult::Created);
    ASSERT_TRUE(file.Write("abc", 3));
    // A zero-length write succeeds and adds nothing.
    ASSERT_TRUE(file.Write("", 0));
    ASSERT_TRUE(file.Close());
    EXPECT_EQ(ReadFileBytes(path), "abc");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// A transfer writes the released descriptor itself: the object must neither close it nor
// remove the file when it goes.
TEST(TExclusiveFile, ReleasedFileStaysOpenForItsNewOwner) {
    TTempDir dir;
    const std::string path = dir / "released";
    int handle = -1;
    {
        TExclusiveFile file;
        ASSERT_EQ(file.Create(path, 0644), TResult::Created);
        // Release hands out the descriptor before the object is destroyed at the end of the block.
        handle = file.Release();
    }
    ASSERT_GE(handle, 0);
    // The descriptor still accepts writes, and the file outlives the object.
    ASSERT_EQ(::write(handle, "xyz", 3), 3);
    EXPECT_EQ(::close(handle), 0);
    EXPECT_EQ(ReadFileBytes(path), "xyz");
}

TEST(TExclusiveFile, NothingThatExistsIsOpened) {
    struct TCase {
        const char* what;
        void (*prepare)(const std::string& path, const std::string& elsewhere);
    };
    // A regular file, a folder and a dangling symlink must each make Create report Exists.
    const TCase cases[] = {
        {"file", [](const std::string& path, const std::string&) { WriteFileBytes(path, "old"); }},
        {"folder", [](const std::string& path, const std::string&) { fs::create_directory(path); }},
        {"link to a missing file",
         [](const std::string& path, const std::string& elsewhere) {
             fs::create_symlink(elsewhere, path);
         }},
    };
    for (const TCase& c : cases) {
        TTempDir dir;
        const std::string path = dir / "taken";
        const std::string elsewhere = dir / "elsewhere";
        c.prepare(path, elsewhere);
        TExclusiveFile file;
        EXPECT_EQ(file.Create(path, 0600), TResult::Exists) << c.what;
        // The symlink's target is not created, so Create did not follow the link.
        EXPECT_FALSE(fs::exists(elsewhere)) << c.what;
        // Only the plain-file case has content to check; is_regular_file is false for the folder
        // and for the dangling link.
        if (fs::is_regular_file(path)) {
            EXPECT_EQ(ReadFileBytes(path), "old") << c.what;
        }
    }
}

TEST(TExclusiveFile, DiscardLeavesNoHalfWrittenFile) {
    TTempDir dir;
    TExclusiveFile dropped;
    ASSERT_EQ(dropped.Create(dir / "dropped", 0600), TResult::Created);
    ASSERT_TRUE(dropped.Write("half", 4));
    // Discard removes the file together with its partial content.
    dropped.Discard();
    EXPECT_FALSE(fs::exists(dir / "dropped"));
}

TEST(TExclusiveFile, MissingFolderFailsWithTheReason) {
    TTempDir dir;
    TExclusiveFile file;
    EXPECT_EQ(file.Create(dir / "missing/file", 0600), TResult::Failed);
    // ErrorText carries the system message for the missing folder.
    EXPECT_EQ(file.ErrorText(), "No such file or directory");
}

}  // namespace
