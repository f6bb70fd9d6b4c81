#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <utility>

#include "common/TErrorKind.h"

// Whether a failed FTP operation is tried again, after how long, and which attempt comes
// next. Transient faults are tried again: a connection that dropped or never answered, the
// server closing with 421, a data connection it could not open (425), a transfer aborted with 426,
// a data connection that stalled, a reply that did not come in time, an SSH session that broke off.
// Every other refusal of the server (550, 553, a refused login) is final. The waits double from the
// base (1 s, 2 s, 4 s, ... at most one minute); one operation has at most 1 + retries attempts.
class TRetryPolicy {
  public:
    // An operation of its caller's choosing: a kind and a number.
    using TKey = std::pair<int, size_t>;

    static constexpr std::chrono::milliseconds cBaseDelay{1000};
    static constexpr std::chrono::milliseconds cMaxDelay{60000};

    explicit TRetryPolicy(int retries = 0, std::chrono::milliseconds baseDelay = cBaseDelay);

    static bool IsTransient(TErrorKind kind);
    // The first login of a run is tried again only when the server turns it away for now
    // (421, or one connection too many); an unreachable server or a refused password end the
    // run at once.
    static bool IsTransientLogin(TErrorKind kind);

    // After a failed attempt of the operation: the wait before the next attempt, or nothing
    // when the failure is final (not transient, or the last attempt has been made).
    std::optional<std::chrono::milliseconds> AfterFailure(const TKey& operation, bool transient);
    // The number of the operation's next attempt (1 before any failure).
    int NextAttempt(const TKey& operation) const;
    int MaxAttempts() const { return FRetries + 1; }

  private:
    int FRetries;
    std::chrono::milliseconds FBase;
    std::map<TKey, int> FFailures;  // failed attempts so far
};
