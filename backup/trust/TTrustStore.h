#pragma once

#include <string>

#include <vector>

#include "backup/base/TServerIdentity.h"
#include "backup/trust/TKnownHosts.h"

// The servers whose identity the user has trusted, in two files of the configuration
// folder, both owner-only and rewritten atomically like the settings file:
// - "trusted-servers.txt": one line per FTPS server that no certificate authority vouches
//   for, "host:port SHA256:...", the pinned fingerprint of its public key;
// - "known_hosts": SFTP host keys in OpenSSH's format, read as OpenSSH reads it (TKnownHosts);
//   libcurl gets the usable keys of one server in a clean copy (TSecureTransport).
class TTrustStore {
  public:
    explicit TTrustStore(const std::string& appCfgDir);

    const std::string& PinFile() const { return FPinFile; }
    const std::string& KnownHostsFile() const { return FKnownHostsFile; }

    // The fingerprint pinned for a server, "" when none.
    std::string PinOf(const std::string& host, int port) const;
    // A certificate's fingerprint against the pin for its server.
    TTrustState PinState(const std::string& host, int port, const std::string& fingerprint) const;
    // The first host key blob known_hosts holds for a server and does not revoke, "" when
    // none.
    std::string KnownKeyOf(const std::string& host, int port) const;
    // Every key known_hosts holds for a server (TKnownHosts), revoked ones marked.
    std::vector<TKnownHosts::TKey> KnownKeysOf(const std::string& host, int port) const;

    // Trusts what a server presented from now on: a pin for a certificate, a known_hosts
    // line for a host key. An earlier entry for the same host and port is replaced. Throws
    // EMurnoError when the file cannot be written (it is then unchanged).
    void Trust(const TServerIdentity& identity) const;

    // "host:port", with an IPv6 literal in brackets. Throws EMurnoError for a host that
    // holds a character no host name has (it would change the files' lines).
    static std::string PinName(const std::string& host, int port);

  private:
    void Pin(const TServerIdentity& identity) const;
    void AddKnownHost(const TServerIdentity& identity) const;

    std::string FPinFile;
    std::string FKnownHostsFile;
};
