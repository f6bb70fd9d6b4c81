#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "backup/base/TReporter.h"
#include "backup/ftp/TFtpClient.h"
#include "backup/ftp/TRetryPolicy.h"
#include "backup/ftp/TRetryWait.h"
#include "common/EMurnoError.h"
#include "common/TErrorKind.h"

// The one way an FTP operation is tried again: the policy decides by the failure's kind
// (under the rule its caller names) whether and after how long, and each retry is one log
// line ("Texts::Backup::Retrying") naming the failure and the coming attempt, and one
// TReporter::Retrying event for the status line.
class TRetry {
  public:
    // Which failures are worth another attempt: TRetryPolicy::IsTransient, or
    // TRetryPolicy::IsTransientLogin for the first login of a run.
    using TRule = bool (*)(TErrorKind kind);

    struct TNextAttempt {
        TRetryNotice Notice;
        std::string Line;  // the log line of the retry
    };

    // After a failure of the operation (its kind and text): its next attempt, or nothing when
    // the failure is final. Counts the failure in policy.
    static std::optional<TNextAttempt> AfterFailure(TRetryPolicy& policy,
                                                    const TRetryPolicy::TKey& operation,
                                                    TRule transient, TErrorKind kind,
                                                    const std::string& error);

    // Runs operation until it succeeds and returns its result. After a failure the policy
    // allows, the retry is logged on reporter and its back-off sat out (TRetryWait: a cancel
    // ends it); a final failure passes on as operation threw it. policy keeps the count of
    // failures (as one operation), so a copy of it taken afterwards starts from there.
    template <typename TOperation>
    static auto Run(TFtpClient& ftp, TRetryPolicy& policy, TRule transient, TReporter& reporter,
                    TOperation&& operation) {
        for (;;) {
            try {
                return operation();
            } catch (const EMurnoError& error) {
                const auto next =
                    AfterFailure(policy, cOperation, transient, error.Kind(), error.what());
                if (!next) {
                    throw;
                }
                reporter.WriteLine(next->Line);
                reporter.Retrying(next->Notice);
                TRetryWait::Sleep(ftp, next->Notice.Delay);
            }
        }
    }

  private:
    static constexpr TRetryPolicy::TKey cOperation{0, 0};
};
