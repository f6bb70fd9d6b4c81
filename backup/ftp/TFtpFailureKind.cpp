#include "backup/ftp/TFtpFailureKind.h"

namespace TFtpFailureKind {

TErrorKind Of(CURLcode code, int serverCode) {
    switch (code) {
        case CURLE_LOGIN_DENIED:
            return TErrorKind::LoginRefused;
        case CURLE_REMOTE_FILE_NOT_FOUND:
            // libcurl names every 550 to RETR so, also "Permission denied" and "Not a
            // regular file"; over SFTP it is the server's "no such file".
            return serverCode == 0 ? TErrorKind::NotFound : TErrorKind::ServerRefused;
        case CURLE_REMOTE_ACCESS_DENIED:  // a folder change refused, SFTP permission denied
            return TErrorKind::ServerRefused;
        case CURLE_FTP_COULDNT_RETR_FILE:
            // A permanent refusal of RETR (5xx); without a reply the connection broke.
            return serverCode >= 500 ? TErrorKind::ServerRefused : TErrorKind::ConnectionLost;
        default:
            break;
    }
    if (serverCode == 421 || serverCode == 425 || serverCode == 426 || serverCode == 450) {
        return TErrorKind::Transient;
    }
    return TErrorKind::Protocol;
}

bool IsRefusalOfOne(TErrorKind kind) {
    return kind == TErrorKind::ServerRefused || kind == TErrorKind::NotFound;
}

}  // namespace TFtpFailureKind
