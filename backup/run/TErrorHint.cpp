/*
 * Maps each failure kind to a hint: a fixed text for kinds with a known cause, the notFound or
 * general text for the rest, and empty for kinds whose message needs none. The two For overloads
 * differ only in what fills those two slots. Explained appends the hint to the message with the
 * separator.
 */
#include "backup/run/TErrorHint.h"

#include "common/Texts.h"

namespace T = Texts::Backup;

std::string TErrorHint::Of(TErrorKind kind, const std::string& notFound,
                           const std::string& general) {
    switch (kind) {
        case TErrorKind::LoginRefused:
            return T::cHintLogin;
        case TErrorKind::HostNotFound:
            return T::cHintResolve;
        case TErrorKind::ConnectionRefused:
            return T::cHintRefused;
        case TErrorKind::Unreachable:
            return T::cHintNetwork;
        case TErrorKind::TimedOut:
            return T::cHintTimeout;
        case TErrorKind::Tls:
            return T::cHintTls;
        case TErrorKind::ConnectionLost:
            return T::cHintReset;
        case TErrorKind::AddressUnusable:
            return T::cHintAddress;
        case TErrorKind::ReplyTooLong:
            return T::cHintTooLong;
        case TErrorKind::ScriptFailed:
            return T::cHintScriptRefused;
        case TErrorKind::NoResources:
            return T::cHintLocalResources;
        case TErrorKind::NotFound:
            // This is the one fixed-cause kind whose hint depends on what was looked for, so For
            // with instead can replace it.
            return notFound;
        // The server's or the library's own words, often in English.
        case TErrorKind::ServerRefused:
        case TErrorKind::Transient:
        case TErrorKind::TooManyConnections:
        case TErrorKind::Protocol:
            return general;
        // Our own Czech sentence already says what happened and what to do.
        case TErrorKind::Untrusted:
        case TErrorKind::DiskFull:
        case TErrorKind::LocalPermission:
        case TErrorKind::LocalFile:
        case TErrorKind::Settings:
        case TErrorKind::Busy:
        case TErrorKind::Cancelled:
        case TErrorKind::Internal:
            return "";
    }
    // Reached only by a value that matches none of the cases above.
    return "";
}

std::string TErrorHint::For(TErrorKind kind) {
    return Of(kind, T::cHintNotFound, T::cHintGeneral);
}

std::string TErrorHint::For(TErrorKind kind, const std::string& instead) {
    return Of(kind, instead, instead);
}

std::string TErrorHint::Explained(const std::string& message, TErrorKind kind) {
    const std::string hint = For(kind);
    // An empty hint leaves the message exactly as it was, with no trailing separator.
    return hint.empty() ? message : message + T::cHintSeparator + hint;
}
