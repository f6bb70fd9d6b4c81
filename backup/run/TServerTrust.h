#pragma once

#include <memory>
#include <string>

#include "backup/base/TServerIdentity.h"
#include "backup/trust/TSecureTransport.h"
#include "settings/TFtpProtocol.h"
#include "settings/TRunSettings.h"

// The FTP server of the settings as the engine reaches it, and the trust the user gives
// it: the worker, the command line's --trust-server and the window's question share this.
class TServerTrust {
  public:
    struct TEndpoint {
        TFtpProtocol Protocol = TFtpProtocol::Auto;
        std::string Address;  // "host" or "host:port", without a scheme
        std::string Host;
        int Port = 0;
    };
    // The setting's protocol, or the one of a scheme typed into the address ("sftp://...").
    // Throws EMurnoError for an address or protocol that cannot be used.
    static TEndpoint EndpointOf(const TRunSettings& settings);
    // The transport of a run with these settings and the trust files of appCfgDir.
    // caFile: authorities in place of the system's (tests), "" for the system's.
    static std::shared_ptr<TSecureTransport> Transport(const TRunSettings& settings,
                                                       const std::string& appCfgDir,
                                                       const std::string& caFile = {});

    TServerTrust(TRunSettings settings, std::string appCfgDir, std::string caFile = {});

    // Connects without logging in and returns what the server presents, with its trust
    // state. Throws EMurnoError when there is nothing to trust (plain FTP) or the server
    // cannot be reached.
    TServerIdentity Probe() const;
    // Trusts what the server presented from now on (a pin, or a known_hosts line).
    void Trust(const TServerIdentity& identity) const;
    // Trusts the server only when it presents exactly this fingerprint (as typed, see
    // TFingerprint::FromTyped); returns what it presented either way.
    TServerIdentity TrustIfPresented(const std::string& fingerprint, bool& stored) const;

  private:
    TRunSettings FSettings;
    std::string FAppCfgDir;
    std::string FCaFile;
};
