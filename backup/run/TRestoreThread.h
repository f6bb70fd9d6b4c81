#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backup/base/TServerIdentity.h"
#include "backup/run/TRestoreRun.h"
#include "common/TErrorKind.h"

// What preparing a restore came to: the plan, or why there is none. Nothing has changed yet.
struct TRestorePrepared {
    bool Ready = false;
    std::string Archive;              // the archive the plan is made from
    std::vector<std::string> Counts;  // the plan's counts, as the command line prints them
    std::vector<std::string> Names;   // every file that goes up or stays on the host
    std::string Error;                // why there is no plan
    TErrorKind Kind = TErrorKind::Internal;
    std::optional<TServerIdentity> Untrusted;  // what a server nobody trusts presented
};

// A restore for a caller that must not wait on the server (the window): each half of the
// run goes on a thread of its own (4 MiB stack), and the caller hears of its end through a
// call made on that thread. A run is let go (its session closed, its lock released) on the
// worker's thread too, so a slow goodbye never holds the caller up.
class TRestoreThread {
  public:
    // Prepare with its plan; the call comes once the host has been listed.
    static void Prepare(std::shared_ptr<TRestoreRun> run, TRestoreRequest request,
                        std::function<void(TRestorePrepared)> prepared);
    // Carries the prepared plan out and lets the run go; the call comes after both. run must
    // be the caller's only reference.
    static void Execute(std::shared_ptr<TRestoreRun> run,
                        std::function<void(TRestoreResult)> ended);
    // Lets a prepared run go without carrying it out; the call comes after. run must be the
    // caller's only reference.
    static void Abandon(std::shared_ptr<TRestoreRun> run, std::function<void()> ended);

  private:
    static void Start(std::function<void()> body);
};
