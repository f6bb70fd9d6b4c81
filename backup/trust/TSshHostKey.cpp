/*
 * Builds a server identity from an SSH host key blob and formats the names and lines known_hosts
 * uses. FromBlob takes the key type from the blob's own length-prefixed header and refuses a blob
 * without a readable one. KnownHostsLine joins KnownHostsName, that type and the Base64 blob.
 */
#include "backup/trust/TSshHostKey.h"

#include "backup/trust/TFingerprint.h"
#include "common/EMurnoError.h"
#include "common/Texts.h"
#include "settings/TBase64.h"

namespace {

constexpr size_t cLengthBytes = 4;
constexpr size_t cLongestTypeName = 64;

// The blob opens with the key type as an SSH string: a 32-bit big-endian length, then
// the name ("ssh-ed25519", "ecdsa-sha2-nistp256", "ssh-rsa").
std::string TypeName(const std::string& blob) {
    if (blob.size() < cLengthBytes) {
        return {};
    }
    size_t length = 0;
    for (size_t i = 0; i < cLengthBytes; ++i) {
        length = (length << 8) | static_cast<unsigned char>(blob[i]);
    }
    // Example: bytes 00 00 00 0b followed by "ssh-ed25519" give length 11; a zero length, one
    // above 64 or one running past the blob gives "".
    if (length == 0 || length > cLongestTypeName || blob.size() < cLengthBytes + length) {
        return {};
    }
    const std::string name = blob.substr(cLengthBytes, length);
    // Only these characters pass, so a type name never brings a space or line break into a
    // known_hosts line.
    for (const char ch : name) {
        const bool allowed = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                             (ch >= '0' && ch <= '9') || ch == '-' || ch == '.' || ch == '@';
        if (!allowed) {
            return {};
        }
    }
    return name;
}

}  // namespace

TServerIdentity TSshHostKey::FromBlob(const std::string& blob) {
    TServerIdentity key;
    key.Protocol = TFtpProtocol::Sftp;
    key.KeyType = TypeName(blob);
    if (key.KeyType.empty()) {
        throw EMurnoError(TErrorKind::Tls, Texts::Security::NoHostKey);
    }
    key.KeyBlob = blob;
    key.Fingerprint = TFingerprint::Of(blob);
    return key;
}

std::string TSshHostKey::KnownHostsName(const std::string& host, int port) {
    // Example: host "example" on port 2222 gives "[example]:2222"; on port 22, just "example".
    if (port == 22) {
        return host;
    }
    return "[" + host + "]:" + std::to_string(port);
}

std::string TSshHostKey::KnownHostsLine(const std::string& host, int port,
                                        const TServerIdentity& key) {
    return KnownHostsName(host, port) + " " + key.KeyType + " " + TBase64::Encode(key.KeyBlob);
}
