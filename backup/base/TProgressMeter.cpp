/*
 * Keeps one TProgress under a mutex, updated by the stage feeds and handed to the reporter through
 * Post, which drops updates that arrive within cIntervalMs of the last post unless forced. Each
 * Start call resets the counts and the speed baseline, so a new phase never carries over the
 * previous one's numbers. Feeds that can throw check for a cancel before taking the lock, so a
 * cancelled call changes no count.
 */
#include "backup/base/TProgressMeter.h"

#include <chrono>

#include "backup/base/ECancelled.h"
#include "common/Texts.h"

TProgressMeter::TProgressMeter(TReporter& reporter, TCancelPtr cancel, TClock clock)
    : FReporter(reporter), FCancel(std::move(cancel)), FClock(std::move(clock)) {
    // Sets the speed baseline, so the first speed is measured from construction rather than from
    // the clock's zero.
    FSpeedMark = FClock();
}

TProgressMeter::TClock TProgressMeter::SteadyClock() {
    return [] {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    };
}

void TProgressMeter::CheckCancel() const {
    if (FCancel && FCancel->Requested()) {
        throw ECancelled(Texts::Window::RunCancelled);
    }
}

void TProgressMeter::StartDownload() {
    std::lock_guard<std::mutex> lock(FLock);
    FProgress = TProgress{};
    FSpeedMark = FClock();
    FSpeedBytes = 0;
    Post(true);
}

void TProgressMeter::StartPacking(int64_t files, int64_t bytes) {
    StartWithTotals(TProgressPhase::Packing, files, bytes);
}

void TProgressMeter::StartUpload(int64_t files, int64_t bytes) {
    StartWithTotals(TProgressPhase::Upload, files, bytes);
}

void TProgressMeter::StartWithTotals(TProgressPhase phase, int64_t files, int64_t bytes) {
    std::lock_guard<std::mutex> lock(FLock);
    FProgress = TProgress{};
    FProgress.Phase = phase;
    FProgress.FilesFound = files;
    FProgress.BytesFound = bytes;
    FProgress.TotalKnown = true;
    FSpeedMark = FClock();
    FSpeedBytes = 0;
    Post(true);
}

void TProgressMeter::FileFound(int64_t bytes) {
    CheckCancel();
    std::lock_guard<std::mutex> lock(FLock);
    ++FProgress.FilesFound;
    FProgress.BytesFound += bytes;
    Post(false);
}

void TProgressMeter::WalkDone() {
    std::lock_guard<std::mutex> lock(FLock);
    FProgress.TotalKnown = true;
    Post(true);
}

void TProgressMeter::AddBytes(int64_t bytes) {
    CheckCancel();
    std::lock_guard<std::mutex> lock(FLock);
    FProgress.BytesDone += bytes;
    Post(false);
}

void TProgressMeter::FileDone() {
    CheckCancel();
    std::lock_guard<std::mutex> lock(FLock);
    ++FProgress.FilesDone;
    Post(false);
}

void TProgressMeter::FileReused(int64_t bytes) {
    CheckCancel();
    std::lock_guard<std::mutex> lock(FLock);
    ++FProgress.FilesDone;
    ++FProgress.ReusedFiles;
    FProgress.ReusedBytes += bytes;
    Post(false);
}

// Example: with TotalKnown set and FilesFound 10, the call that brings FilesDone to 10 posts even
// 5 ms after the previous post.
void TProgressMeter::AddDone(int64_t files, int64_t bytes) {
    std::lock_guard<std::mutex> lock(FLock);
    FProgress.FilesDone += files;
    FProgress.BytesDone += bytes;
    // The last file of a known total is always shown, before the lines that follow it.
    Post(FProgress.TotalKnown && FProgress.FilesDone >= FProgress.FilesFound);
}

void TProgressMeter::Flush() {
    std::lock_guard<std::mutex> lock(FLock);
    Post(true);
}

TProgress TProgressMeter::Current() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FProgress;
}

void TProgressMeter::Post(bool force) {
    const int64_t now = FClock();
    // The first post always goes out because FPosted starts false. After that, an unforced update
    // within 100 ms of the last post is dropped, and its counts wait for the next one.
    if (!force && FPosted && now - FLastPost < cIntervalMs) {
        return;
    }
    const int64_t elapsed = now - FSpeedMark;
    // The speed is recomputed only once a full interval has passed since the mark; otherwise the
    // previous value is sent again. Example: 250000 bytes over 125 ms gives 2000000 bytes a
    // second.
    if (elapsed >= cIntervalMs) {
        FProgress.BytesPerSecond = static_cast<double>(FProgress.BytesDone - FSpeedBytes) * 1000.0 /
                                   static_cast<double>(elapsed);
        FSpeedMark = now;
        FSpeedBytes = FProgress.BytesDone;
    }
    FLastPost = now;
    FPosted = true;
    // Posted under the lock so that feeding threads deliver their snapshots in order; the
    // reporter never waits for whoever shows them.
    FReporter.PostProgress(FProgress);
}
