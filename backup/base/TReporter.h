#pragma once

#include <chrono>
#include <string>

#include "backup/base/TProgress.h"
#include "backup/base/TServerIdentity.h"

// A failed operation that is tried again: after Delay comes attempt Attempt of Attempts.
struct TRetryNotice {
    std::chrono::milliseconds Delay{0};
    int Attempt = 0;
    int Attempts = 0;
};

// The worker's only way out: the window implements it with cross-thread calls, the
// command-line tool and the tests without a window.
class TReporter {
  public:
    virtual ~TReporter() = default;

    // One log message; the empty text is an empty log line. Returns once the message has
    // been shown.
    virtual void WriteLine(const std::string& message) = 0;
    // The download speed text; the empty text clears it.
    virtual void PostSpeed(const std::string& speed) = 0;
    // True from the start of a run until its clean-up has finished.
    virtual void SetRunning(bool running) = 0;
    // Files and bytes done of those found. Must not wait for whoever shows it: it is called
    // from the transfer itself. TProgressMeter limits how often it comes (at most 10 a second,
    // the last value always delivered).
    virtual void PostProgress(const TProgress&) {}
    // Once per run, after the clean-up and before SetRunning(false).
    virtual void RunFinished(const TRunSummary&) {}
    // The run failed because the server's identity is not trusted (after the log line of
    // the failure): what it presented, for whoever can ask the user to trust it.
    virtual void ServerNotTrusted(const TServerIdentity&) {}
    // An operation failed and is tried again (after its log line, which says why), for a
    // status line that shows the wait. Must not wait for whoever shows it.
    virtual void Retrying(const TRetryNotice&) {}
};
