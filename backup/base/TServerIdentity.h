#pragma once

#include <string>

#include "settings/TFtpProtocol.h"

// How what a server presents compares with what the user trusted before.
enum class TTrustState {
    Known,    // exactly the key trusted before
    Unknown,  // nothing trusted yet for this host and port
    Changed,  // another key than the one trusted before
};

// What a server presented to prove who it is: a TLS certificate (FTPS) or an SSH host
// key (SFTP), with the one fingerprint form both share, and its trust state.
struct TServerIdentity {
    TFtpProtocol Protocol = TFtpProtocol::Ftps;  // Ftps for a certificate, Sftp for a host key
    std::string Host;
    int Port = 0;
    std::string Fingerprint;  // "SHA256:..."
    TTrustState Trust = TTrustState::Unknown;
    std::string TrustedFingerprint;  // what was trusted before, when Trust is Changed

    // A certificate: names in OpenSSL's one-line form ("CN = example.net"), times in UTC.
    std::string Subject;
    std::string Issuer;
    std::string ValidFrom;  // "2026-12-17 04:52:09 UTC"
    std::string ValidUntil;
    // Signed by its own key: no authority vouches for it, only its fingerprint does.
    bool SelfSigned = false;
    // The SHA-256 digest of the whole certificate as other FTP programs and hostings publish
    // it ("AB:CD:...", what "openssl x509 -fingerprint -sha256" prints).
    std::string CertificateSha256;

    // A host key: its type name ("ssh-ed25519") and the key blob itself.
    std::string KeyType;
    std::string KeyBlob;
};
