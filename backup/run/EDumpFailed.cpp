/*
 * Classifies the failure's kind to decide whether the unanswered dump request may have left a dump
 * on the host.
 */
#include "backup/run/EDumpFailed.h"

bool EDumpFailed::MayHaveLeftDump() const {
    // The kinds that return true are time-outs, broken connections, transient failures, unreadable
    // or over-long replies and cancels.
    switch (Kind()) {
        case TErrorKind::TimedOut:
        case TErrorKind::ConnectionLost:
        case TErrorKind::Transient:
        case TErrorKind::Protocol:
        case TErrorKind::ReplyTooLong:
        case TErrorKind::Cancelled:
            return true;
        case TErrorKind::LoginRefused:
        case TErrorKind::HostNotFound:
        case TErrorKind::ConnectionRefused:
        case TErrorKind::Unreachable:
        case TErrorKind::Tls:
        case TErrorKind::Untrusted:
        case TErrorKind::ServerRefused:
        case TErrorKind::NotFound:
        case TErrorKind::TooManyConnections:
        case TErrorKind::AddressUnusable:
        case TErrorKind::ScriptFailed:
        case TErrorKind::DiskFull:
        case TErrorKind::LocalPermission:
        case TErrorKind::LocalFile:
        case TErrorKind::NoResources:
        case TErrorKind::Settings:
        case TErrorKind::Busy:
        case TErrorKind::Internal:
            return false;
    }
    // Reached only for a kind outside the listed ones, which counts as no dump left.
    return false;
}
