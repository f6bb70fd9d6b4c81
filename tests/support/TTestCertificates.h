#pragma once

#include <string>

#include "TTempDir.h"

// A throwaway certificate authority and server certificates made with the openssl command
// line, for TLS peers on 127.0.0.1.
class TTestCertificates {
  public:
    TTestCertificates();

    // The authority that signed Trusted() and WrongName().
    std::string CaFile() const { return FDir / "ca.pem"; }

    struct TServerCert {
        std::string CertFile;
        std::string KeyFile;
    };
    // For "localhost" and 127.0.0.1.
    TServerCert Trusted() const { return Server("trusted"); }
    // Signed by the authority, but only for "elsewhere.test".
    TServerCert WrongName() const { return Server("wrongname"); }
    // For "localhost" and 127.0.0.1, but signed by an authority nobody trusts.
    TServerCert Stranger() const { return Server("stranger"); }
    // For "localhost" and 127.0.0.1, signed by its own key (as many hostings' certificates).
    TServerCert SelfSigned() const { return Server("selfsigned"); }

  private:
    TServerCert Server(const std::string& name) const;
    void MakeAuthority(const std::string& name);
    void MakeServer(const std::string& name, const std::string& authority,
                    const std::string& altNames);

    TTempDir FDir;
};
