#pragma once

#include <string>

#include "backup/base/TServerIdentity.h"

// The words a person reads about a server's identity, in the window and on the command
// line alike.
class TIdentityText {
  public:
    // "host:port" as the trust files name the server.
    static std::string ServerName(const TServerIdentity& identity);
    // One line per fact: server, certificate subject, issuer and validity or host-key
    // type, and the fingerprint.
    static std::string Describe(const TServerIdentity& identity);
    // Why the connection was refused: not trusted yet, or a changed key.
    static std::string Refusal(const TServerIdentity& identity);
};
