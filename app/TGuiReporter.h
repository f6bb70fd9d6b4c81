#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "backup/TReporter.h"

class TfrmMain;

// The window's side of the worker's reports. Each call parks its value in the window and
// waits until the GUI thread has shown it. Once the window is closed the reporter is
// detached: pending and later calls return at once, so a worker blocked in a call never
// keeps the program alive and never reaches a destroyed window.
class TGuiReporter : public TReporter, public std::enable_shared_from_this<TGuiReporter> {
  public:
    explicit TGuiReporter(TfrmMain* window);

    void ToMainThread(const std::string& message) override;
    void PostSpeed(const std::string& speed) override;
    void SetRunning(bool running) override;

    // GUI thread, when the window goes away.
    void Detach();

  private:
    struct TCall {
        bool Done = false;
    };

    // Stores the value under the lock, runs the window's handler on the GUI thread and
    // waits for it or for the window to go.
    void Hand(const std::function<void(TfrmMain&)>& store,
              const std::function<void(TfrmMain&)>& show,
              const std::function<void(TfrmMain&)>& clear);

    std::mutex FLock;
    std::condition_variable FWake;
    TfrmMain* FWindow;
};
