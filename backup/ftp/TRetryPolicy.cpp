#include "backup/ftp/TRetryPolicy.h"

#include <algorithm>

#include "backup/ftp/TFtpClientReply.h"

TRetryPolicy::TRetryPolicy(int retries, std::chrono::milliseconds baseDelay)
    : FRetries(std::max(0, retries)), FBase(baseDelay) {}

bool TRetryPolicy::IsTransient(const TFailure& failure) {
    if (failure.DataStalled) {
        return true;
    }
    // A refused passive mode is about the connection, not about the request: ProFTPD over TLS
    // answers PASV with "data transfer in progress" on a connection it still counts as busy
    // after a refused RETR. The next attempt opens a fresh one.
    if (failure.Code == CURLE_FTP_WEIRD_PASV_REPLY) {
        return true;
    }
    if (failure.ServerCode != 0) {
        // 421: the server closes the connection (going down, too many connections);
        // 425: it could not open the data connection (its passive port was taken);
        // 426: it aborted the transfer. Any other refusal is about the request itself.
        return failure.ServerCode == 421 || failure.ServerCode == 425 || failure.ServerCode == 426;
    }
    switch (failure.Code) {
        case CURLE_COULDNT_CONNECT:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_PARTIAL_FILE:
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_FTP_ACCEPT_TIMEOUT:
        case CURLE_FTP_CANT_GET_HOST:
        case CURLE_FTP_WEIRD_SERVER_REPLY:  // the connection ended inside a reply
        case CURLE_FTP_COULDNT_RETR_FILE:  // the reply to RETR never came
        // SFTP: libcurl's SSH layer names an SSH session that broke off (a dropped connection,
        // a read that failed) CURLE_SSH, and one that broke off during its handshake
        // CURLE_FAILED_INIT; the server's refusals have codes of their own (no such file,
        // access denied, login denied, an untrusted host key).
        case CURLE_SSH:
        case CURLE_FAILED_INIT:
            return true;
        default:
            return false;
    }
}

bool TRetryPolicy::IsTransientLogin(const TFailure& failure, std::string_view replyText) {
    return TFtpClientReply::TooManyConnections(failure.ServerCode, replyText);
}

std::optional<std::chrono::milliseconds> TRetryPolicy::AfterFailure(const TKey& operation,
                                                                    bool transient) {
    const int failed = ++FFailures[operation];
    if (!transient || failed > FRetries) {
        return std::nullopt;
    }
    std::chrono::milliseconds delay = FBase;
    for (int i = 1; i < failed && delay < cMaxDelay; ++i) {
        delay *= 2;
    }
    return std::min(delay, cMaxDelay);
}

int TRetryPolicy::NextAttempt(const TKey& operation) const {
    const auto it = FFailures.find(operation);
    return (it == FFailures.end() ? 0 : it->second) + 1;
}
