/*
 * Turns libcurl's result for an HTTP exchange, together with the socket's errno and any TLS text,
 * into a Windows Sockets style number and a log description, and turns such a number into an error
 * kind. FromCurl picks a number for each libcurl code. For connect, send and receive failures, and
 * for every code it does not single out, it passes the errno to FromErrno, which returns a more
 * exact number when it knows that errno. Kind groups the numbers into the kinds that callers act
 * on, so several numbers can share one kind.
 */
#include "backup/http/THttpClientError.h"

#include <cerrno>

#include "backup/base/TCurlErrorKind.h"
#include "common/Texts.h"

namespace {

using TError = THttpClientError::TError;
namespace T = Texts::Backup;

// Each errno it knows has a fixed number and text. Any other value, including 0 when libcurl
// reported no system error, returns the caller's fallback, so each call site decides what an
// unexplained failure reads as. Example: CURLE_COULDNT_CONNECT with ETIMEDOUT gives 10060 rather
// than the fallback 10061.
TError FromErrno(long osErrno, const TError& fallback) {
    switch (osErrno) {
        case ECONNREFUSED:
            return {10061, T::cConnectionRefused};
        case ETIMEDOUT:
            return {10060, T::cConnectionTimedOut};
        case ECONNRESET:
        // Writing to a socket the peer has closed reads the same as a reset.
        case EPIPE:
            return {10054, T::cConnectionReset};
        case ECONNABORTED:
            return {10053, T::cConnectionAborted};
        case ENETDOWN:
            return {10050, T::cNetworkDown};
        case ENETUNREACH:
            return {10051, T::cNetworkUnreachable};
        case EHOSTDOWN:
            return {10064, T::cHostDown};
        case EHOSTUNREACH:
            return {10065, T::cNoRouteToHost};
        case EADDRNOTAVAIL:
            return {10049, T::cAddressNotAvailable};
        case EACCES:
            return {10013, T::cPermissionDenied};
        case EMFILE:
            return {10024, T::cTooManyOpenFiles};
        case ENOBUFS:
            return {10055, T::cNoBufferSpace};
        default:  // an errno without a Windows Sockets counterpart
            return fallback;
    }
}

}  // namespace

// Every libcurl code is named, without a default, so that the compiler points at any code
// a newer libcurl adds.
TError THttpClientError::FromCurl(CURLcode code, long osErrno, const std::string& tlsText) {
    // The fallback for a handshake that was cut off and for all the rare codes listed below.
    const TError aborted{10053, T::cConnectionAborted};
    switch (code) {
        case CURLE_OK:
            // Number 0 with an empty description; Kind has no case for 0, so it would report
            // Internal.
            return {0, ""};
        case CURLE_COULDNT_RESOLVE_HOST:
            return {11001, T::cHostNotFound};
        case CURLE_COULDNT_CONNECT:
            // Refused is the default only when the errno names nothing more exact.
            return FromErrno(osErrno, {10061, T::cConnectionRefused});
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_ABORTED_BY_CALLBACK:  // only the idle watch aborts
            // A libcurl timeout and a callback abort both give the timed-out number, so an
            // exceeded limit and a stalled peer look alike in the log.
            return {10060, T::cConnectionTimedOut};
        case CURLE_PARTIAL_FILE:
        case CURLE_GOT_NOTHING:
            // A reply that ended early, or no reply at all, is a reset regardless of osErrno,
            // unlike the send and receive errors below.
            return {10054, T::cConnectionReset};
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
            return FromErrno(osErrno, {10054, T::cConnectionReset});
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_ENGINE_INITFAILED:
            // A handshake the server reset is a lost connection, as on the FTP side.
            if (TCurlErrorKind::HandshakeCutOff(code, osErrno)) {
                return FromErrno(osErrno, aborted);
            }
            // When the TLS library supplied words, they become the description. The number stays
            // 10091 either way, so Kind reports Tls.
            return {10091, tlsText.empty() ? T::cNetworkUnusable : tlsText};
        case CURLE_FAILED_INIT:
            // Shares 10091, so Kind also classes a failed initialisation as Tls.
            return {10091, T::cNetworkUnusable};
        case CURLE_URL_MALFORMAT:
            // Kind maps 10022 to AddressUnusable.
            return {10022, T::cInvalidArgument};
        case CURLE_OUT_OF_MEMORY:
            return {10055, T::cNoBufferSpace};
        // The rest cannot come from a plain GET, or only from a broken socket.
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_NOT_BUILT_IN:
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_REMOTE_ACCESS_DENIED:
        case CURLE_FTP_ACCEPT_FAILED:
        case CURLE_FTP_WEIRD_PASS_REPLY:
        case CURLE_FTP_ACCEPT_TIMEOUT:
        case CURLE_FTP_WEIRD_PASV_REPLY:
        case CURLE_FTP_WEIRD_227_FORMAT:
        case CURLE_FTP_CANT_GET_HOST:
        case CURLE_HTTP2:
        case CURLE_FTP_COULDNT_SET_TYPE:
        case CURLE_FTP_COULDNT_RETR_FILE:
        case CURLE_OBSOLETE20:
        case CURLE_QUOTE_ERROR:
        case CURLE_HTTP_RETURNED_ERROR:
        case CURLE_WRITE_ERROR:
        case CURLE_OBSOLETE24:
        case CURLE_UPLOAD_FAILED:
        case CURLE_READ_ERROR:
        case CURLE_OBSOLETE29:
        case CURLE_FTP_PORT_FAILED:
        case CURLE_FTP_COULDNT_USE_REST:
        case CURLE_OBSOLETE32:
        case CURLE_RANGE_ERROR:
        case CURLE_HTTP_POST_ERROR:
        case CURLE_BAD_DOWNLOAD_RESUME:
        case CURLE_FILE_COULDNT_READ_FILE:
        case CURLE_LDAP_CANNOT_BIND:
        case CURLE_LDAP_SEARCH_FAILED:
        case CURLE_OBSOLETE40:
        case CURLE_FUNCTION_NOT_FOUND:
        case CURLE_BAD_FUNCTION_ARGUMENT:
        case CURLE_OBSOLETE44:
        case CURLE_INTERFACE_FAILED:
        case CURLE_OBSOLETE46:
        case CURLE_TOO_MANY_REDIRECTS:
        case CURLE_UNKNOWN_OPTION:
        case CURLE_SETOPT_OPTION_SYNTAX:
        case CURLE_OBSOLETE50:
        case CURLE_OBSOLETE51:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_OBSOLETE57:
        case CURLE_BAD_CONTENT_ENCODING:
        case CURLE_OBSOLETE62:
        case CURLE_FILESIZE_EXCEEDED:
        case CURLE_USE_SSL_FAILED:
        case CURLE_SEND_FAIL_REWIND:
        case CURLE_LOGIN_DENIED:
        case CURLE_TFTP_NOTFOUND:
        case CURLE_TFTP_PERM:
        case CURLE_REMOTE_DISK_FULL:
        case CURLE_TFTP_ILLEGAL:
        case CURLE_TFTP_UNKNOWNID:
        case CURLE_REMOTE_FILE_EXISTS:
        case CURLE_TFTP_NOSUCHUSER:
        case CURLE_OBSOLETE75:
        case CURLE_OBSOLETE76:
        case CURLE_REMOTE_FILE_NOT_FOUND:
        case CURLE_SSH:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_AGAIN:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_FTP_PRET_FAILED:
        case CURLE_RTSP_CSEQ_ERROR:
        case CURLE_RTSP_SESSION_ERROR:
        case CURLE_FTP_BAD_FILE_LIST:
        case CURLE_CHUNK_FAILED:
        case CURLE_NO_CONNECTION_AVAILABLE:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_HTTP2_STREAM:
        case CURLE_RECURSIVE_API_CALL:
        case CURLE_AUTH_ERROR:
        case CURLE_HTTP3:
        case CURLE_QUIC_CONNECT_ERROR:
        case CURLE_PROXY:
        case CURLE_SSL_CLIENTCERT:
        case CURLE_UNRECOVERABLE_POLL:
        case CURL_LAST:
            // Routed through the errno, so that a failed socket call behind any of these still
            // shows as reset, refused and so on; otherwise it reads as aborted.
            return FromErrno(osErrno, aborted);
    }
    // Gives a value not named above the same result as the listed rare codes.
    return FromErrno(osErrno, aborted);  // a value outside the enumeration
}

// FromCurl does not produce 10040. It is the reply-too-long number that the client's body limit
// uses.
TErrorKind THttpClientError::Kind(int number) {
    switch (number) {
        case 11001:
            return TErrorKind::HostNotFound;
        case 10061:  // refused
            return TErrorKind::ConnectionRefused;
        case 10050:  // network down
        case 10051:  // network unreachable
        case 10064:  // host down
        case 10065:  // no route to host
        case 10049:  // address not available
        case 10013:  // a local firewall forbids the connection
            return TErrorKind::Unreachable;
        case 10060:
            return TErrorKind::TimedOut;
        case 10054:  // reset
        case 10053:  // aborted
            return TErrorKind::ConnectionLost;
        case 10091:
            return TErrorKind::Tls;
        case 10040:
            return TErrorKind::ReplyTooLong;
        case 10022:
            return TErrorKind::AddressUnusable;
        case 10024:  // too many open files
        case 10055:  // no buffer space
            return TErrorKind::NoResources;
        // This is also where CURLE_OK's number 0 lands.
        default:  // no other number is made
            return TErrorKind::Internal;
    }
}
