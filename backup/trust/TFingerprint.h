#pragma once

#include <string>

// One form of a server's fingerprint for FTPS and SFTP alike, the one OpenSSH prints:
// "SHA256:" and the Base64 of the SHA-256 digest of the server's public key, without "="
// padding. For SFTP the key is the SSH host-key blob (what "ssh-keygen -lf" fingerprints),
// for FTPS the certificate's DER SubjectPublicKeyInfo (what libcurl's pinning hashes).
class TFingerprint {
  public:
    static std::string Of(const std::string& publicKey);
    // True for "SHA256:" followed by the 43 Base64 characters of a 32-byte digest.
    static bool IsWellFormed(const std::string& text);
    // A fingerprint as a person types or pastes it, in the form Of gives for comparing:
    // "SHA256:" and 43 Base64 characters, also with the "=" that base64 tools append.
    // Empty when the text cannot be a fingerprint at all.
    static std::string FromTyped(const std::string& text);
    // The same digest as libcurl's CURLOPT_PINNEDPUBLICKEY wants it: "sha256//" and the
    // padded Base64. The fingerprint must be well formed.
    static std::string PinnedKeyOption(const std::string& fingerprint);
};
