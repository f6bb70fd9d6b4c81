#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "backup/TReporter.h"

class TReportSink;

// The window's side of the worker's reports. Each call is queued to the sink's thread and
// waits until the sink has shown it. Once the window is closed the reporter is detached:
// pending and later calls return at once, so a worker blocked in a call never keeps the
// program alive and never reaches a destroyed window.
class TGuiReporter : public TReporter, public std::enable_shared_from_this<TGuiReporter> {
  public:
    explicit TGuiReporter(TReportSink& sink);

    void ToMainThread(const std::string& message) override;
    void PostSpeed(const std::string& speed) override;
    void SetRunning(bool running) override;

    // GUI thread, when the window goes away.
    void Detach();

  private:
    struct TCall {
        bool Done = false;
    };

    // Runs show on the sink's thread and waits for it or for the sink to go.
    void Hand(const std::function<void(TReportSink&)>& show);

    std::mutex FLock;
    std::condition_variable FWake;
    TReportSink* FSink;
};
