#include "backup/ftp/TFtpClientErrorText.h"

#include "backup/base/TCurlErrorKind.h"
#include "backup/ftp/TFtpClientReply.h"
#include "common/TText.h"
#include "common/Texts.h"

// The server's and libcurl's words are outside text: one line, controls escaped.
std::string TFtpClientErrorText::Choose(const TFtpFailure& failure) {
    return TText::OneLine(Chosen(failure));
}

std::string TFtpClientErrorText::Chosen(const TFtpFailure& failure) {
    if (!failure.LocalError.empty()) {
        return failure.LocalError;
    }
    if (failure.ServerCode == 421 && !failure.ServerReply.empty()) {
        return failure.ServerReply;
    }
    if (failure.DataStalled) {
        return Texts::Backup::DataStalled(failure.DataStallSeconds);
    }
    // A server that cannot be reached at all is not a reply that failed to come: libcurl's
    // text below names the address it tried.
    if (failure.Code == CURLE_OPERATION_TIMEDOUT && failure.Connected) {
        return Texts::Backup::cReadTimedOut;
    }
    // A transfer broken off keeps its code: "426" is what a hosting's support asks for, and
    // the words alone ("Transfer aborted") do not say that the server broke it off.
    if (failure.ServerCode == 426 && !failure.ServerReply.empty()) {
        return "426 " + failure.ServerReply;
    }
    if (!failure.ServerReply.empty()) {
        return failure.ServerReply;
    }
    return failure.CurlText.empty() ? curl_easy_strerror(failure.Code) : failure.CurlText;
}

TErrorKind TFtpClientErrorText::Kind(const TFtpFailure& failure) {
    if (!failure.LocalError.empty()) {
        return failure.LocalKind;
    }
    if (failure.DataStalled) {
        return TErrorKind::Transient;
    }
    // A 450 to a transfer is a file busy for now. ProFTPD over TLS also answers PASV so ("data
    // transfer in progress") on a connection it still counts as busy after a refused RETR: the
    // next attempt, on a fresh connection, gets the file. A 450 to a folder change refuses
    // the folder; one to a listing libcurl takes for an empty folder.
    if (failure.ServerCode == 450 && failure.Code != CURLE_REMOTE_ACCESS_DENIED) {
        return TErrorKind::Transient;
    }
    if (failure.ServerCode != 0) {
        return TFtpClientReply::Kind(failure.ServerCode, failure.ServerReply);
    }
    return TCurlErrorKind::Of(failure.Code, failure.OsErrno);
}
