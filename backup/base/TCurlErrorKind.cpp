/*
 * Sorts a failed libcurl request into the program's error kinds by its CURLcode, refined by the
 * socket's last errno when the caller has it. The one-argument Of is a fixed table, and both the
 * two-argument Of and HandshakeCutOff consult it, so a cut-off handshake is only recognised for
 * codes the table already files as Tls.
 */
#include "backup/base/TCurlErrorKind.h"

#include <cerrno>

// Any code not listed falls to Protocol, so a code libcurl adds later counts as a protocol fault
// until it gets a case here.
TErrorKind TCurlErrorKind::Of(CURLcode code) {
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return TErrorKind::HostNotFound;
        case CURLE_COULDNT_CONNECT:
            return TErrorKind::ConnectionRefused;
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_FTP_ACCEPT_TIMEOUT:
            return TErrorKind::TimedOut;
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_FTP_CANT_GET_HOST:
        case CURLE_FTP_WEIRD_SERVER_REPLY:  // the connection ended inside a reply
        case CURLE_FTP_WEIRD_PASV_REPLY:
        case CURLE_FTP_COULDNT_RETR_FILE:  // the reply to RETR never came
        // libcurl's SSH layer names an SSH session that broke off CURLE_SSH, and one that
        // broke off during its handshake CURLE_FAILED_INIT; the server's refusals have codes
        // of their own.
        case CURLE_SSH:
        case CURLE_FAILED_INIT:
            return TErrorKind::ConnectionLost;
        case CURLE_LOGIN_DENIED:
        case CURLE_AUTH_ERROR:
            return TErrorKind::LoginRefused;
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_CLIENTCERT:
        case CURLE_USE_SSL_FAILED:
            return TErrorKind::Tls;
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
            return TErrorKind::Untrusted;
        case CURLE_REMOTE_ACCESS_DENIED:
        case CURLE_QUOTE_ERROR:
        case CURLE_UPLOAD_FAILED:
        case CURLE_REMOTE_DISK_FULL:
        case CURLE_REMOTE_FILE_EXISTS:
        case CURLE_HTTP_RETURNED_ERROR:
            return TErrorKind::ServerRefused;
        case CURLE_REMOTE_FILE_NOT_FOUND:
            return TErrorKind::NotFound;
        case CURLE_WRITE_ERROR:
        case CURLE_READ_ERROR:
        case CURLE_FILE_COULDNT_READ_FILE:
        case CURLE_OUT_OF_MEMORY:
            return TErrorKind::LocalFile;
        case CURLE_URL_MALFORMAT:
            return TErrorKind::Settings;
        case CURLE_ABORTED_BY_CALLBACK:
            return TErrorKind::Cancelled;
        case CURLE_BAD_FUNCTION_ARGUMENT:
        case CURLE_UNKNOWN_OPTION:
        case CURLE_NOT_BUILT_IN:
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_RECURSIVE_API_CALL:
            return TErrorKind::Internal;
        default:  // the rest are replies or states the program cannot use; newer codes too
            return TErrorKind::Protocol;
    }
}

// Example: CURLE_SSL_CONNECT_ERROR with osErrno ECONNRESET gives ConnectionLost, and with any
// other errno gives Tls; CURLE_SSL_PINNEDPUBKEYNOTMATCH stays Untrusted whatever the errno,
// because the table does not file it as Tls.
TErrorKind TCurlErrorKind::Of(CURLcode code, long osErrno) {
    return HandshakeCutOff(code, osErrno) ? TErrorKind::ConnectionLost : Of(code);
}

bool TCurlErrorKind::HandshakeCutOff(CURLcode code, long osErrno) {
    // Only a reset, a broken pipe or an aborted connection count; zero or any other errno keeps
    // the table's kind, and CURLE_SSH reaches here already filed as ConnectionLost, so this
    // returns false for it.
    const bool cutOff = osErrno == ECONNRESET || osErrno == EPIPE || osErrno == ECONNABORTED;
    return cutOff && Of(code) == TErrorKind::Tls;
}
