#pragma once

#include <string>

// How the FTP server is reached: the value of the setting "FtpProtocol".
enum class TFtpProtocol {
    Auto,  // asks for TLS; a server that refuses it is used in clear text, with a warning
    Ftp,   // clear text
    Ftps,  // explicit TLS (AUTH TLS) on control and data connections, required
    Sftp,  // SSH file transfer
};

// An FTP address as a person may type it: "ftp.example.net", "ftp.example.net:2121" or a
// URL such as "ftps://ftp.example.net/www/".
struct TTypedAddress {
    bool HasScheme = false;
    TFtpProtocol Protocol = TFtpProtocol::Auto;  // from the scheme, when there is one
    std::string Address;                         // host with an optional port
    std::string Path;                            // "" or from the first "/" after the host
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
    // Takes a scheme ("ftp://", "ftps://", "sftp://", in any letter case) and a path off a
    // typed address instead of leaving them to fail at run time. Without a scheme the text
    // is the address as it is.
    static TTypedAddress Split(const std::string& typed);
};
