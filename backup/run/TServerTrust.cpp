/*
 * Resolves the FTP endpoint of a run's settings and lets the user trust the server behind it.
 * EndpointOf splits an optional scheme off the address and takes host and port from what remains;
 * Transport builds on it, Probe uses Transport, and TrustIfPresented probes and then calls Trust,
 * which alone writes to the trust store under the config folder.
 */
#include "backup/run/TServerTrust.h"

#include "backup/ftp/TFtpAddress.h"
#include "backup/trust/TFingerprint.h"
#include "backup/trust/TTrustStore.h"
#include "common/EMurnoError.h"
#include "common/Texts.h"

TServerTrust::TEndpoint TServerTrust::EndpointOf(const TRunSettings& settings) {
    const TTypedAddress typed = TFtpProtocolName::Split(settings.FtpAddress);
    TEndpoint endpoint;
    endpoint.Protocol = typed.HasScheme ? typed.Protocol : settings.FtpProtocol;
    endpoint.Address = typed.Address;
    const TFtpAddress address(endpoint.Address, endpoint.Protocol);
    endpoint.Host = address.Host();
    endpoint.Port = address.Port();
    return endpoint;
}

std::shared_ptr<TSecureTransport> TServerTrust::Transport(const TRunSettings& settings,
                                                          const std::string& appCfgDir,
                                                          const std::string& caFile) {
    const TEndpoint endpoint = EndpointOf(settings);
    return std::make_shared<TSecureTransport>(endpoint.Protocol, endpoint.Host, endpoint.Port,
                                              TTrustStore(appCfgDir), caFile);
}

TServerTrust::TServerTrust(TRunSettings settings, std::string appCfgDir, std::string caFile)
    : FSettings(std::move(settings)),
      FAppCfgDir(std::move(appCfgDir)),
      FCaFile(std::move(caFile)) {}

TServerIdentity TServerTrust::Probe() const {
    const auto transport = Transport(FSettings, FAppCfgDir, FCaFile);
    // Plain FTP presents no certificate or host key, so the request is refused as a settings error
    // instead of probing.
    if (transport->Protocol() == TFtpProtocol::Ftp) {
        throw EMurnoError(TErrorKind::Settings, Texts::Security::NothingToTrust);
    }
    return transport->Probe();
}

void TServerTrust::Trust(const TServerIdentity& identity) const {
    TTrustStore(FAppCfgDir).Trust(identity);
}

TServerIdentity TServerTrust::TrustIfPresented(const std::string& fingerprint, bool& stored) const {
    stored = false;
    // An empty result means the typed text is not a fingerprint, and it is rejected before the
    // server is contacted.
    const std::string wanted = TFingerprint::FromTyped(fingerprint);
    if (wanted.empty()) {
        throw EMurnoError(TErrorKind::Settings, Texts::Security::BadFingerprint);
    }
    TServerIdentity presented = Probe();
    // Only an exact match is stored; otherwise stored stays false and the presented identity is
    // still returned for the caller to show.
    if (presented.Fingerprint == wanted) {
        Trust(presented);
        stored = true;
    }
    return presented;
}
