#pragma once

#include <atomic>
#include <memory>

// The request to stop one backup run. The window or a signal handler's thread asks; every
// stage that can wait (the dump request, the FTP transfers, packing) looks at it at least
// every few hundred milliseconds and leaves by throwing ECancelled, so the worker's clean-up
// runs as after any failure. Shared by pointer: the asker may outlive the run or not.
class TCancel {
  public:
    void Request() noexcept { FRequested.store(true, std::memory_order_relaxed); }
    bool Requested() const noexcept { return FRequested.load(std::memory_order_relaxed); }

  private:
    std::atomic<bool> FRequested{false};
};

using TCancelPtr = std::shared_ptr<TCancel>;
