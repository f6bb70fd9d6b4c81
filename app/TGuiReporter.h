#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "backup/base/TReporter.h"

class TReportSink;

// The window's side of the worker's reports. Log lines and the end of a run are queued to
// the sink's thread and wait until the sink has shown them. Speed, progress and retries
// never wait:
// each keeps only its latest value, and one queued call shows whatever is latest when the
// window gets to it, so a busy window never slows the transfer. Once the window is closed the
// reporter is detached: pending and later calls return at once, so a worker blocked in a
// call never keeps the program alive and never reaches a destroyed window.
class TGuiReporter : public TReporter, public std::enable_shared_from_this<TGuiReporter> {
  public:
    explicit TGuiReporter(TReportSink& sink);

    void WriteLine(const std::string& message) override;
    void PostSpeed(const std::string& speed) override;
    void SetRunning(bool running) override;
    void PostProgress(const TProgress& progress) override;
    void RunFinished(const TRunSummary& summary) override;
    void ServerNotTrusted(const TServerIdentity& identity) override;
    void Retrying(const TRetryNotice& notice) override;

    // GUI thread, when the window goes away.
    void Detach();

  private:
    struct TCall {
        bool Done = false;
    };

    // Runs show on the sink's thread and waits for it or for the sink to go.
    void Hand(const std::function<void(TReportSink&)>& show);
    // Queues one call that shows the latest speed, progress and retry, unless one is queued
    // already. Caller holds FLock.
    void QueueLatest();
    // GUI thread: shows the latest speed, progress and retry.
    void ShowLatest();

    std::mutex FLock;
    std::condition_variable FWake;
    TReportSink* FSink;
    std::optional<std::string> FSpeed;
    std::optional<TProgress> FProgress;
    std::optional<TRetryNotice> FRetry;
    bool FLatestQueued = false;
};
