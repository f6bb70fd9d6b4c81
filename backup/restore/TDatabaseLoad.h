#pragma once

#include <chrono>
#include <string>

#include "backup/base/TCancel.h"
#include "backup/base/TReporter.h"
#include "backup/restore/TRestoreScript.h"

// Has the script load a dump that lies in its dump folder, step after step, to its end, then
// delete it. Each step stays below the host's PHP time limit. A step whose request broke off
// (or that the host stopped) is asked for again: the script goes on after the last statement
// that completed, so nothing runs twice, also when a new run takes over a load that a cancel
// or a failure left half done. Logs how far it is in MiB after every step.
class TDatabaseLoad {
  public:
    struct TOptions {
        double BudgetSeconds = 10;  // of one step, where the host's limit allows
        int Retries = 5;            // failed steps in a row before the load gives up
        std::chrono::milliseconds RetryDelay{1000};
    };

    TDatabaseLoad(TRestoreScript& script, TReporter& reporter, TCancelPtr cancel, TOptions options);

    // Throws what the script reports (a refused statement ends the load at once), ECancelled
    // on a cancel, the last failure once the retries are spent.
    void Run(const std::string& file);

  private:
    double StepBudget();
    void Wait(std::chrono::milliseconds delay) const;

    TRestoreScript& FScript;
    TReporter& FReporter;
    TCancelPtr FCancel;
    TOptions FOptions;
};
