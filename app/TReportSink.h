#pragma once

#include <string>

#include "backup/base/TProgress.h"
#include "backup/base/TReporter.h"
#include "backup/base/TServerIdentity.h"

class QObject;

// What the GUI reporter needs of the window it reports to, and nothing more: the window
// implements it, the reporter knows no window.
class TReportSink {
  public:
    virtual ~TReportSink() = default;

    // The object on whose thread the reports are shown; a call queued to it is dropped when
    // it is destroyed first.
    virtual QObject* SinkContext() = 0;
    // GUI thread: one log line; the empty text is an empty log line.
    virtual void ShowLogLine(const std::string& message) = 0;
    // GUI thread: the download speed; the empty text clears it.
    virtual void ShowSpeed(const std::string& speed) = 0;
    // GUI thread: files and bytes done of those found.
    virtual void ShowProgress(const TProgress& progress) = 0;
    // GUI thread: how the run ended, after its clean-up.
    virtual void ShowRunEnd(const TRunSummary& summary) = 0;
    // GUI thread: an operation failed and is tried again after the notice's wait.
    virtual void ShowRetry(const TRetryNotice&) {}
    // GUI thread: the run failed on a server whose identity is not trusted; what it presented.
    virtual void ShowUntrustedServer(const TServerIdentity&) {}
    // Any thread: true from the start of a run until its clean-up has finished.
    virtual void SetRunning(bool running) = 0;
};
