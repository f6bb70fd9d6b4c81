/*
 * Runs each half of a restore on a detached thread with a 4 MiB stack and reports the outcome
 * through a callback made on that thread. Prepare turns every exception into a TRestorePrepared,
 * Execute passes the run's result on, and Abandon only lets go of the run. Each lambda drops its
 * own reference to the run before the callback, so when that reference is the last one the run is
 * destroyed on the worker thread, not the caller's.
 */
#include "backup/run/TRestoreThread.h"

#include <exception>
#include <system_error>
#include <utility>

#include "backup/trust/EUntrustedServer.h"
#include "common/EMurnoError.h"
#include "common/TPlatformThread.h"
#include "common/Texts.h"

namespace {

constexpr size_t cStackSize = 4 * 1024 * 1024;

}  // namespace

// A thread that cannot be started surfaces as an internal EMurnoError carrying the system's
// message, so callers handle a single error type.
void TRestoreThread::Start(std::function<void()> body) {
    try {
        TPlatformThread::StartDetached(std::move(body), cStackSize);
    } catch (const std::system_error& error) {
        throw EMurnoError(TErrorKind::Internal,
                          Texts::Backup::ThreadNotStarted(error.code().message()));
    }
}

void TRestoreThread::Prepare(std::shared_ptr<TRestoreRun> run, TRestoreRequest request,
                             std::function<void(TRestorePrepared)> prepared) {
    Start([run = std::move(run), request = std::move(request),
           prepared = std::move(prepared)]() mutable {
        TRestorePrepared outcome;
        try {
            run->Prepare(request);
            outcome.Ready = true;
            outcome.Archive = run->ArchivePath();
            outcome.Counts = run->PlanLines(false);
            const std::vector<std::string> all = run->PlanLines(true);
            // PlanLines(true) repeats the count lines and then adds the names, so skipping
            // Counts.size() leading lines leaves only the names: with 3 count lines and 10 names,
            // 13 lines come back and the last 10 are kept.
            outcome.Names.assign(all.begin() + static_cast<std::ptrdiff_t>(outcome.Counts.size()),
                                 all.end());
        } catch (const EUntrustedServer& error) {
            outcome.Error = error.what();
            outcome.Kind = error.Kind();
            outcome.Untrusted = error.Identity();
        } catch (const EMurnoError& error) {
            outcome.Error = error.what();
            outcome.Kind = error.Kind();
        } catch (const std::exception& error) {
            // Anything else counts as an internal error; Kind keeps its default of Internal.
            outcome.Error = Texts::Backup::InternalError(error.what(), "");
        }
        run.reset();  // the caller's copy decides when the run goes
        prepared(std::move(outcome));
    });
}

void TRestoreThread::Execute(std::shared_ptr<TRestoreRun> run,
                             std::function<void(TRestoreResult)> ended) {
    Start([run = std::move(run), ended = std::move(ended)]() mutable {
        // Execute is noexcept, so no handler is needed around it.
        TRestoreResult result = run->Execute();
        run.reset();
        ended(std::move(result));
    });
}

void TRestoreThread::Abandon(std::shared_ptr<TRestoreRun> run, std::function<void()> ended) {
    Start([run = std::move(run), ended = std::move(ended)]() mutable {
        run.reset();
        ended();
    });
}
