/*
 * Keeps a count of failed attempts per operation key and turns each failure into a wait or a final
 * verdict. The two static rules classify error kinds. AfterFailure must run before NextAttempt
 * reflects a failure.
 */
#include "backup/ftp/TRetryPolicy.h"

#include <algorithm>

TRetryPolicy::TRetryPolicy(int retries, std::chrono::milliseconds baseDelay)
    : FRetries(std::max(0, retries)), FBase(baseDelay) {}

bool TRetryPolicy::IsTransient(TErrorKind kind) {
    switch (kind) {
        case TErrorKind::ConnectionRefused:
        case TErrorKind::Unreachable:
        case TErrorKind::TimedOut:
        case TErrorKind::ConnectionLost:
        case TErrorKind::Transient:
            return true;
        case TErrorKind::LoginRefused:
        case TErrorKind::HostNotFound:
        case TErrorKind::Tls:
        case TErrorKind::Untrusted:
        case TErrorKind::ServerRefused:
        case TErrorKind::NotFound:
        case TErrorKind::TooManyConnections:  // the pool shrinks instead
        case TErrorKind::Protocol:
        case TErrorKind::AddressUnusable:
        case TErrorKind::ReplyTooLong:
        case TErrorKind::ScriptFailed:
        case TErrorKind::DiskFull:
        case TErrorKind::LocalPermission:
        case TErrorKind::LocalFile:
        case TErrorKind::NoResources:
        case TErrorKind::Settings:
        case TErrorKind::Busy:
        case TErrorKind::Cancelled:
        case TErrorKind::Internal:
            return false;
    }
    // Reached only for a value outside the listed kinds, which is then treated as final.
    return false;
}

// Unlike IsTransient, a timeout, a refused or lost connection and an unreachable host are final
// here, while TooManyConnections is tried again.
bool TRetryPolicy::IsTransientLogin(TErrorKind kind) {
    switch (kind) {
        case TErrorKind::Transient:
        case TErrorKind::TooManyConnections:
            return true;
        case TErrorKind::LoginRefused:
        case TErrorKind::HostNotFound:
        case TErrorKind::Unreachable:
        case TErrorKind::ConnectionRefused:
        case TErrorKind::TimedOut:
        case TErrorKind::ConnectionLost:
        case TErrorKind::Tls:
        case TErrorKind::Untrusted:
        case TErrorKind::ServerRefused:
        case TErrorKind::NotFound:
        case TErrorKind::Protocol:
        case TErrorKind::AddressUnusable:
        case TErrorKind::ReplyTooLong:
        case TErrorKind::ScriptFailed:
        case TErrorKind::DiskFull:
        case TErrorKind::LocalPermission:
        case TErrorKind::LocalFile:
        case TErrorKind::NoResources:
        case TErrorKind::Settings:
        case TErrorKind::Busy:
        case TErrorKind::Cancelled:
        case TErrorKind::Internal:
            return false;
    }
    return false;
}

std::optional<std::chrono::milliseconds> TRetryPolicy::AfterFailure(const TKey& operation,
                                                                    bool transient) {
    // The count rises even for a non-transient failure, so NextAttempt still advances.
    const int failed = ++FFailures[operation];
    // With retries 2, failures 1 and 2 get a wait and the third is final: three attempts in all.
    if (!transient || failed > FRetries) {
        return std::nullopt;
    }
    std::chrono::milliseconds delay = FBase;
    // Doubling stops once the cap is reached. With a 1 s base, failure 3 waits 4 s, and failure 8
    // stops at 64 s, which the min cuts to 60 s.
    for (int i = 1; i < failed && delay < cMaxDelay; ++i) {
        delay *= 2;
    }
    return std::min(delay, cMaxDelay);
}

int TRetryPolicy::NextAttempt(const TKey& operation) const {
    // find, unlike operator[], adds no entry, and an unseen operation counts as no failures.
    const auto it = FFailures.find(operation);
    return (it == FFailures.end() ? 0 : it->second) + 1;
}
