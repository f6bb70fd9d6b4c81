#include "backup/run/TErrorHint.h"

#include "common/Texts.h"

std::string TErrorHint::For(TErrorKind kind) {
    namespace T = Texts::Backup;
    switch (kind) {
        case TErrorKind::LoginRefused:
            return T::cHintLogin;
        case TErrorKind::HostNotFound:
            return T::cHintResolve;
        case TErrorKind::ConnectionRefused:
            return T::cHintRefused;
        case TErrorKind::TimedOut:
            return T::cHintTimeout;
        case TErrorKind::Tls:
            return T::cHintTls;
        case TErrorKind::ConnectionLost:
            return T::cHintReset;
        case TErrorKind::ReplyTooLong:
            return T::cHintTooLong;
        case TErrorKind::ScriptFailed:
            return T::cHintScriptRefused;
        case TErrorKind::Untrusted:  // the refusal itself says what to do
        case TErrorKind::ServerRefused:
        case TErrorKind::NotFound:
        case TErrorKind::Transient:
        case TErrorKind::TooManyConnections:
        case TErrorKind::Protocol:
        case TErrorKind::DiskFull:
        case TErrorKind::LocalPermission:
        case TErrorKind::LocalFile:
        case TErrorKind::Settings:
        case TErrorKind::Busy:
        case TErrorKind::Cancelled:
        case TErrorKind::Internal:
            return "";
    }
    return "";
}

std::string TErrorHint::Explained(const std::string& message, TErrorKind kind) {
    const std::string hint = For(kind);
    return hint.empty() ? message : message + Texts::Backup::cHintSeparator + hint;
}
