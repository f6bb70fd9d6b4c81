/*
 * Starts a backup run on a platform thread with a 4 MiB stack, either detached or waited on. In
 * both paths the TBackupLock is constructed before the run and handed to it through HoldLock, so a
 * held lock stops the run before it is built. A system_error from starting the thread becomes an
 * EMurnoError of kind Internal.
 */
#include "backup/run/TFtpThread.h"

#include <system_error>
#include <utility>

#include "backup/run/TBackupLock.h"
#include "backup/run/TBackupRun.h"
#include "common/EMurnoError.h"
#include "common/TPlatformThread.h"
#include "common/Texts.h"

namespace {

constexpr size_t cStackSize = 4 * 1024 * 1024;

// The platform's refusal to start a thread, in the words the user sees.
EMurnoError ThreadError(const std::system_error& error) {
    return EMurnoError(TErrorKind::Internal,
                       Texts::Backup::ThreadNotStarted(error.code().message()));
}

}  // namespace

void TFtpThread::Start(TdmUtils dmUtils, std::shared_ptr<TReporter> reporter, TRegionalSettings rs,
                       TWorkerOptions options, TCancelPtr cancel) {
    auto lock = std::make_unique<TBackupLock>(dmUtils.AppDataDir());
    auto run = std::make_unique<TBackupRun>(std::move(dmUtils), std::move(reporter), std::move(rs),
                                            std::move(options), std::move(cancel));
    run->HoldLock(std::move(lock));
    // A raw pointer is used because the lambda should own the run only once the thread exists; if
    // StartDetached throws, run still owns it and frees it on unwinding.
    TBackupRun* const raw = run.get();
    try {
        TPlatformThread::StartDetached(
            [raw] {
                const std::unique_ptr<TBackupRun> self(raw);
                self->Execute();
            },
            cStackSize);
    } catch (const std::system_error& error) {
        throw ThreadError(error);
    }
    // Released only after StartDetached has returned, so ownership passes to the thread's
    // unique_ptr exactly once.
    run.release();  // the thread owns it now
}

TRunResult TFtpThread::Run(TdmUtils dmUtils, std::shared_ptr<TReporter> reporter,
                           TRegionalSettings rs, TWorkerOptions options, TCancelPtr cancel) {
    auto lock = std::make_unique<TBackupLock>(dmUtils.AppDataDir());
    TBackupRun run(std::move(dmUtils), std::move(reporter), std::move(rs), std::move(options),
                   std::move(cancel));
    run.HoldLock(std::move(lock));
    try {
        TPlatformThread::RunAndWait([&run] { run.Execute(); }, cStackSize);
    } catch (const std::system_error& error) {
        throw ThreadError(error);
    }
    return run.Result();
}
