#include "backup/run/TErrorHint.h"

#include "common/TText.h"
#include "common/Texts.h"

namespace {

namespace T = Texts::Backup;

// Czech texts carry letters outside ASCII; a text without any came from a library or a
// server in English and must not stand alone.
bool InEnglish(const std::string& message) {
    return !message.empty() && TText::IsAscii(message);
}

}  // namespace

std::string TErrorHint::For(TErrorKind kind) {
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
    std::string hint = For(kind);
    if (hint.empty() && InEnglish(message)) {
        hint = T::cHintGeneral;
    }
    return hint.empty() ? message : message + T::cHintSeparator + hint;
}
