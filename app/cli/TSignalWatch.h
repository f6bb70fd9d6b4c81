#pragma once

#include <signal.h>
#include <atomic>
#include <thread>

#include "backup/base/TCancel.h"

// While a backup runs, SIGHUP, SIGINT and SIGTERM ask it to stop: the signals are blocked
// in every thread and one thread of its own takes them with sigtimedwait, so no work is done
// in a signal handler. The first signal requests the cancel and is remembered, so that the
// program can end by it after the clean-up; a second one ends the program at once.
class TSignalWatch {
  public:
    // Must run before any other thread is started: threads inherit the blocked signals.
    explicit TSignalWatch(TCancelPtr cancel);
    ~TSignalWatch();
    TSignalWatch(const TSignalWatch&) = delete;
    TSignalWatch& operator=(const TSignalWatch&) = delete;

    // The first signal taken; 0 while none came.
    int Signal() const { return FSignal.load(); }

    // Ends the process by the signal with its default action, as the shell and cron expect
    // (status 128 + signal); the streams must have been flushed.
    [[noreturn]] static void EndBy(int signal);

  private:
    void Watch();

    TCancelPtr FCancel;
    sigset_t FSignals{};
    sigset_t FPreviousMask{};
    std::atomic<int> FSignal{0};
    std::atomic<bool> FStop{false};
    std::thread FThread;
};
