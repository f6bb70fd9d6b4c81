/*
 * Tests TFileLock, a non-blocking lock on a file path. TryLock returns Locked, Busy or OpenFailed,
 * and the lock lasts as long as its holder object or process.
 */
#include "common/TFileLock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/TTempDir.h"

namespace {

using TResult = TFileLock::TResult;

TEST(TFileLock, SecondHolderInTheSameProcessIsBusyUntilTheFirstGoes) {
    TTempDir dir;
    const std::string path = dir / "lock";
    {
        TFileLock first;
        ASSERT_EQ(first.TryLock(path), TResult::Locked);
        TFileLock second;
        // A second holder in the same process is refused too.
        EXPECT_EQ(second.TryLock(path), TResult::Busy);
        EXPECT_EQ(second.TryLock(path), TResult::Busy);  // asking again changes nothing
    }
    TFileLock third;
    // Leaving the block destroyed both objects, which freed the lock.
    EXPECT_EQ(third.TryLock(path), TResult::Locked);
}

TEST(TFileLock, KilledHolderReleasesTheLock) {
    TTempDir dir;
    const std::string path = dir / "lock";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child locks, reports 'L' or 'F' through the pipe, then waits forever. The parent's read
    // returns only after that byte is written, so the Busy check runs while the child holds the
    // lock.
    if (child == 0) {
        TFileLock held;
        const char state = held.TryLock(path) == TResult::Locked ? 'L' : 'F';
        (void)!::write(ready[1], &state, 1);
        for (;;) {
            ::pause();
        }
    }
    ::close(ready[1]);
    char state = 0;
    ASSERT_EQ(::read(ready[0], &state, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(state, 'L');
    TFileLock mine;
    EXPECT_EQ(mine.TryLock(path), TResult::Busy);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The same object retries after its Busy and now succeeds, with no unlock from the killed
    // child.
    EXPECT_EQ(mine.TryLock(path), TResult::Locked);
}

TEST(TFileLock, MissingFolderIsAnOpenFailureWithTheReason) {
    TTempDir dir;
    TFileLock lock;
    EXPECT_EQ(lock.TryLock(dir / "missing/lock"), TResult::OpenFailed);
    EXPECT_EQ(lock.ErrorText(), "No such file or directory");
}

}  // namespace
