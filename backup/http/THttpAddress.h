#pragma once

#include <string>

// A script address taken apart for one GET. The request target keeps its bytes exactly as
// stored; only the user information is percent-decoded. A scheme other than "https" (or none
// at all) means plain HTTP. An address that cannot be requested is an EMurnoError: a port
// that is not a number from 1 to 65535, a "[" never closed, a host holding a second "@" or
// a "#".
class THttpAddress {
  public:
    explicit THttpAddress(const std::string& url);

    bool Tls() const { return FTls; }
    // As written, brackets of an IPv6 literal included; "localhost" when the address has none.
    const std::string& Host() const { return FHost; }
    int Port() const { return FPort; }
    int DefaultPort() const { return FTls ? 443 : 80; }

    bool HasUserInfo() const { return FHasUserInfo; }
    const std::string& User() const { return FUser; }
    const std::string& Password() const { return FPassword; }

    // Starts with "/"; a query right after the host gets a "/" in front of it.
    const std::string& Target() const { return FTarget; }

  private:
    void SplitUserInfo(const std::string& userInfo);
    void SplitHostPort(const std::string& hostPort);

    bool FTls = false;
    bool FHasUserInfo = false;
    std::string FUser;
    std::string FPassword;
    std::string FHost;
    int FPort = 0;
    std::string FTarget;
};
