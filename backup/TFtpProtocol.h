#pragma once

#include <string>

// How the FTP server is reached: the value of the setting "FtpProtocol".
enum class TFtpProtocol {
    Auto,  // asks for TLS; a server that refuses it is used in clear text, with a warning
    Ftp,   // clear text
    Ftps,  // explicit TLS (AUTH TLS) on control and data connections, required
    Sftp,  // SSH file transfer
};

class TFtpProtocolName {
  public:
    // "auto", "ftp", "ftps", "sftp"; an empty text is "auto" (a settings file from before
    // the setting existed). Anything else throws EMurnoError.
    static TFtpProtocol Parse(const std::string& text);
    static const char* Name(TFtpProtocol protocol);
    // The libcurl URL scheme: FTPS is explicit TLS, so its URLs stay "ftp://".
    static const char* UrlScheme(TFtpProtocol protocol);
    static int DefaultPort(TFtpProtocol protocol);
};
