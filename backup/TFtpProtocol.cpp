/*
 * Maps the protocol setting to and from its name, and gives its URL scheme and default port. Only
 * SFTP differs in these, using the "sftp" scheme and port 22.
 */
#include "backup/TFtpProtocol.h"

#include "common/EMurnoError.h"
#include "common/Texts.h"

TFtpProtocol TFtpProtocolName::Parse(const std::string& text) {
    for (const auto protocol :
         {TFtpProtocol::Auto, TFtpProtocol::Ftp, TFtpProtocol::Ftps, TFtpProtocol::Sftp}) {
        if (text == Name(protocol)) {
            return protocol;
        }
    }
    // Checked after the loop, since an empty text never matches any of the names.
    if (text.empty()) {
        return TFtpProtocol::Auto;
    }
    throw EMurnoError(Texts::Security::UnknownProtocol(text));
}

const char* TFtpProtocolName::Name(TFtpProtocol protocol) {
    switch (protocol) {
        case TFtpProtocol::Auto:
            return "auto";
        case TFtpProtocol::Ftp:
            return "ftp";
        case TFtpProtocol::Ftps:
            return "ftps";
        case TFtpProtocol::Sftp:
            return "sftp";
    }
    // Reached only for a value outside the four enumerators.
    return "auto";
}

const char* TFtpProtocolName::UrlScheme(TFtpProtocol protocol) {
    return protocol == TFtpProtocol::Sftp ? "sftp" : "ftp";
}

int TFtpProtocolName::DefaultPort(TFtpProtocol protocol) {
    return protocol == TFtpProtocol::Sftp ? 22 : 21;
}
