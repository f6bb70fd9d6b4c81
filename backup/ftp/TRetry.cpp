/*
 * Turns one failure into either a final verdict or the next attempt's notice and log line,
 * counting the failure in the shared policy.
 */
#include "backup/ftp/TRetry.h"

#include "common/Texts.h"

std::optional<TRetry::TNextAttempt> TRetry::AfterFailure(TRetryPolicy& policy,
                                                         const TRetryPolicy::TKey& operation,
                                                         TRule transient, TErrorKind kind,
                                                         const std::string& error) {
    // The failure is counted before NextAttempt is read, so after a first failure the notice says
    // attempt 2.
    const auto delay = policy.AfterFailure(operation, transient(kind));
    if (!delay) {
        return std::nullopt;
    }
    const TRetryNotice notice{*delay, policy.NextAttempt(operation), policy.MaxAttempts()};
    return TNextAttempt{notice, Texts::Backup::Retrying(error, notice.Attempt, notice.Attempts)};
}
