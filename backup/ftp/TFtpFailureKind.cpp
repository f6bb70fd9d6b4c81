/*
 * Sorts each error kind into one of two outcomes: ServerRefused and NotFound mean the server
 * refused only that one request, and every other kind (network, TLS, local, settings,
 * cancellation) answers false.
 */
#include "backup/ftp/TFtpFailureKind.h"

namespace TFtpFailureKind {

bool IsRefusalOfOne(TErrorKind kind) {
    // Every kind is listed by name rather than under a default, so the return after the switch is
    // reached only by a value outside the listed kinds.
    switch (kind) {
        case TErrorKind::ServerRefused:
        case TErrorKind::NotFound:
            return true;
        case TErrorKind::LoginRefused:
        case TErrorKind::HostNotFound:
        case TErrorKind::ConnectionRefused:
        case TErrorKind::Unreachable:
        case TErrorKind::TimedOut:
        case TErrorKind::ConnectionLost:
        case TErrorKind::Tls:
        case TErrorKind::Untrusted:
        case TErrorKind::Transient:
        case TErrorKind::TooManyConnections:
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

}  // namespace TFtpFailureKind
