#pragma once

#include <string>

#include "backup/base/TServerIdentity.h"

// An SSH server's host key as the key exchange delivers it (the wire-format blob that
// OpenSSH stores Base64-encoded in known_hosts and fingerprints with "ssh-keygen -lf").
class TSshHostKey {
  public:
    // Type name (read from the blob itself), blob and fingerprint. Throws EMurnoError when
    // the blob does not start with a type name.
    static TServerIdentity FromBlob(const std::string& blob);
    // "host" for port 22, "[host]:port" otherwise: how known_hosts names a server.
    static std::string KnownHostsName(const std::string& host, int port);
    // One known_hosts line: name, type, Base64 blob.
    static std::string KnownHostsLine(const std::string& host, int port,
                                      const TServerIdentity& key);
};
