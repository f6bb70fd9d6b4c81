/*
 * Runs the script's database load step by step. Run reads the stored progress, then calls LoadStep
 * with a per-step time budget from StepBudget until progress reports Done, and then calls Finish.
 * A transient failure is retried after a back-off that doubles each time; Wait sleeps through it
 * while watching for a cancel.
 */
#include "backup/restore/TDatabaseLoad.h"

#include <algorithm>
#include <thread>

#include "backup/base/ECancelled.h"
#include "backup/http/EHttpTransportError.h"
#include "common/EMurnoError.h"
#include "common/Texts.h"

namespace {

// Whole MiB, rounded down: 5,767,168 bytes gives 5.
long long MiB(long long bytes) {
    return bytes / (1024 * 1024);
}

// A request that broke off, or a step the host ended (its time limit, a restart): the next
// step goes on where the script's record says.
bool Transient(const EMurnoError& error) {
    // Every HTTP transport error counts as transient, whatever its kind, as does any error the
    // script marked Transient.
    return dynamic_cast<const EHttpTransportError*>(&error) != nullptr ||
           error.Kind() == TErrorKind::Transient;
}

}  // namespace

TDatabaseLoad::TDatabaseLoad(TRestoreScript& script, TReporter& reporter, TCancelPtr cancel,
                             TOptions options)
    : FScript(script), FReporter(reporter), FCancel(std::move(cancel)), FOptions(options) {}

void TDatabaseLoad::Run(const std::string& file) {
    namespace T = Texts::Restore;
    // Computed once per run, from the host's limit as read before the first step.
    const double budget = StepBudget();
    TLoadProgress progress = FScript.Progress(file);
    // Only a load that is being resumed gets the "goes on" line.
    if (progress.Offset > 0) {
        FReporter.WriteLine(T::LoadGoesOn(MiB(progress.Offset), MiB(progress.Size)));
    }
    int failures = 0;
    while (!progress.Done) {
        if (FCancel && FCancel->Requested()) {
            throw ECancelled(Texts::Backup::cInterrupted);
        }
        try {
            progress = FScript.LoadStep(file, budget);
            // The reset makes Retries count failures in a row, not failures in total.
            failures = 0;
            FReporter.WriteLine(T::LoadingDatabase(MiB(progress.Offset), MiB(progress.Size)));
        } catch (const EMurnoError& error) {
            // With Retries 5, the sixth failure in a row is rethrown; a failure that is not
            // transient is rethrown at once.
            if (!Transient(error) || ++failures > FOptions.Retries) {
                throw;
            }
            FReporter.WriteLine(
                Texts::Backup::Retrying(error.what(), failures + 1, FOptions.Retries + 1));
            // The delay doubles with each failure, with the factor capped at 64: with 1000 ms the
            // waits are 1, 2, 4, 8 and 16 s.
            Wait(FOptions.RetryDelay * (1 << std::min(failures - 1, 6)));
        }
    }
    FScript.Finish(file);
    FReporter.WriteLine(T::cDatabaseLoaded);
}

// Half the host's limit: a statement that starts just before the budget ends still finishes.
double TDatabaseLoad::StepBudget() {
    const long long limit = FScript.MaxExecutionTime();
    if (limit <= 0) {
        return FOptions.BudgetSeconds;
    }
    // Limit 30 gives 15, and the minimum with 10 gives 10. Limit 0.6 gives 0.5, the floor. A limit
    // of 0 or less uses BudgetSeconds.
    return std::min(FOptions.BudgetSeconds, std::max(0.5, static_cast<double>(limit) / 2));
}

void TDatabaseLoad::Wait(std::chrono::milliseconds delay) const {
    const auto until = std::chrono::steady_clock::now() + delay;
    while (std::chrono::steady_clock::now() < until) {
        if (FCancel && FCancel->Requested()) {
            throw ECancelled(Texts::Backup::cInterrupted);
        }
        // Short slices let a cancel be seen within about 20 ms; the wait can overrun by up to one
        // slice.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
