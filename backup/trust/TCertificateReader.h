#pragma once

#include <string>

#include "backup/base/TServerIdentity.h"

// Reads the parts of a server certificate that a person compares before trusting it.
class TCertificateReader {
  public:
    // A PEM certificate (as libcurl's certificate info gives it) to subject, issuer,
    // validity and the fingerprint of its public key. Throws EMurnoError when the text
    // holds no certificate.
    static TServerIdentity FromPem(const std::string& pem);
};
