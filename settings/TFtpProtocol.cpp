/*
 * Maps TFtpProtocol values to their setting names, URL schemes and default ports, and splits a
 * typed address. Parse and Split both compare text with Name, so its strings are the only accepted
 * spellings, exact case in Parse and lowered in Split.
 */
#include "settings/TFtpProtocol.h"

#include "common/EMurnoError.h"
#include "common/TText.h"
#include "common/Texts.h"

TFtpProtocol TFtpProtocolName::Parse(const std::string& text) {
    for (const auto protocol :
         {TFtpProtocol::Auto, TFtpProtocol::Ftp, TFtpProtocol::Ftps, TFtpProtocol::Sftp}) {
        if (text == Name(protocol)) {
            return protocol;
        }
    }
    // Empty text matches no name, so it is handled only after the loop.
    if (text.empty()) {
        return TFtpProtocol::Auto;
    }
    throw EMurnoError(TErrorKind::Settings, Texts::Security::UnknownProtocol(text));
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

TTypedAddress TFtpProtocolName::Split(const std::string& typed) {
    TTypedAddress result;
    result.Address = typed;
    const size_t schemeEnd = typed.find("://");
    if (schemeEnd == std::string::npos) {
        return result;
    }
    const std::string scheme = TText::LowerAscii(typed.substr(0, schemeEnd));
    for (const auto protocol : {TFtpProtocol::Ftp, TFtpProtocol::Ftps, TFtpProtocol::Sftp}) {
        if (scheme == Name(protocol)) {
            result.HasScheme = true;
            result.Protocol = protocol;
        }
    }
    if (!result.HasScheme) {
        throw EMurnoError(TErrorKind::Settings, Texts::Security::UnknownProtocol(scheme));
    }
    const std::string rest = typed.substr(schemeEnd + 3);
    const size_t slash = rest.find('/');
    result.Address = rest.substr(0, slash);
    result.Path = slash == std::string::npos ? "" : rest.substr(slash);
    return result;
}
