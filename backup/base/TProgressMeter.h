#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

#include "backup/base/TCancel.h"
#include "backup/base/TProgress.h"
#include "backup/base/TReporter.h"

// Counts a run's files and bytes as the stages meet them and hands them to the reporter at
// most once every interval (100 ms: ten a second), so a transfer that reports every few
// kilobytes never waits on the window. Flush delivers the last value whatever the interval.
// The feeds are the steps of the run, so they are also where a cancel request takes effect:
// each throws ECancelled once the request is made. Safe to feed from several threads.
class TProgressMeter {
  public:
    // Milliseconds on any steady scale.
    using TClock = std::function<int64_t()>;
    static constexpr int64_t cIntervalMs = 100;

    explicit TProgressMeter(TReporter& reporter, TCancelPtr cancel = nullptr,
                            TClock clock = SteadyClock());

    // The download starts: nothing found, nothing done.
    void StartDownload();
    // Packing starts: nothing packed of these totals.
    void StartPacking(int64_t files, int64_t bytes);
    // A restore's uploads start: nothing put onto the host of these totals.
    void StartUpload(int64_t files, int64_t bytes);
    // The walk met a file of this size.
    void FileFound(int64_t bytes);
    // The walk is over: the found counts are the totals.
    void WalkDone();
    // Bytes received or packed since the last call.
    void AddBytes(int64_t bytes);
    // One file received or packed.
    void FileDone();
    // One found file of this size taken from the previous archive instead of received.
    void FileReused(int64_t bytes);
    // Files and bytes done at once; the call that completes a known total always posts.
    // Never throws: it serves threads that stop on checks of their own.
    void AddDone(int64_t files, int64_t bytes);
    // Posts the current state now.
    void Flush();

    TProgress Current() const;
    // Throws ECancelled when a cancel has been requested.
    void CheckCancel() const;
    bool CancelRequested() const { return FCancel && FCancel->Requested(); }

    static TClock SteadyClock();

  private:
    // A stage whose totals are known from its start.
    void StartWithTotals(TProgressPhase phase, int64_t files, int64_t bytes);
    // Caller holds FLock. Posts when the interval has passed or force is set.
    void Post(bool force);

    TReporter& FReporter;
    TCancelPtr FCancel;
    TClock FClock;
    mutable std::mutex FLock;
    TProgress FProgress;
    int64_t FLastPost = 0;
    bool FPosted = false;
    // The speed is measured from one post to the next.
    int64_t FSpeedMark = 0;
    int64_t FSpeedBytes = 0;
};
