#pragma once

#include <string>

// The worker's only way out: the window implements it with blocking cross-thread calls,
// the command-line tool and the tests without a window. Each call returns once the
// message or speed has been shown.
class TReporter {
  public:
    virtual ~TReporter() = default;

    // One log message; the empty text is an empty log line.
    virtual void ToMainThread(const std::string& message) = 0;
    // The download speed text; the empty text clears it.
    virtual void PostSpeed(const std::string& speed) = 0;
    // True from the start of a run until its clean-up has finished.
    virtual void SetRunning(bool running) = 0;
};
