/*
 * Reads and rewrites the two trust files: the pin file of "name fingerprint" lines for
 * certificates and an OpenSSH known_hosts file for host keys. Each lookup reads its file afresh,
 * and a missing file counts as empty. Trust picks the file by protocol, drops the server's earlier
 * entry, appends the new one, and Write replaces the file atomically with owner-only bits.
 * CheckHost screens host names before they go into a line.
 */
#include "backup/trust/TTrustStore.h"

#include <sys/stat.h>

#include <sstream>
#include <vector>

#include "backup/trust/TFingerprint.h"
#include "backup/trust/TSshHostKey.h"
#include "common/EMurnoError.h"
#include "common/Paths.h"
#include "common/TAtomicFile.h"
#include "common/TText.h"
#include "common/Texts.h"
#include "settings/TFileContent.h"

namespace {

constexpr mode_t cOwnerOnly = 0600;

std::vector<std::string> Lines(const std::string& path) {
    std::string content;
    if (!TFileContent::ReadIfExists(path, content)) {
        return {};
    }
    return TText::SplitLines(content);
}

void Write(const std::string& path, const std::vector<std::string>& lines) {
    std::string bytes;
    for (const auto& line : lines) {
        bytes += line + "\n";
    }
    // The files decide whom the password goes to: owner-only also when a file was made
    // with other bits by hand (the atomic rewrite keeps the bits it finds).
    ::chmod(path.c_str(), cOwnerOnly);
    if (!TAtomicFile::Replace(path, bytes, cOwnerOnly)) {
        throw EMurnoError(TErrorKind::LocalFile, Texts::Security::TrustNotSaved(path));
    }
}

// Text up to the first space or tab; a line with neither is returned whole.
std::string FirstField(const std::string& line) {
    return line.substr(0, line.find_first_of(" \t"));
}

// An empty host is refused; the colon is let through for IPv6 literals.
void CheckHost(const std::string& host) {
    bool valid = !host.empty();
    for (const char ch : host) {
        valid =
            valid && ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') ||
                      (ch >= '0' && ch <= '9') || ch == '.' || ch == '-' || ch == '_' || ch == ':');
    }
    if (!valid) {
        throw EMurnoError(TErrorKind::Settings, Texts::Security::BadHost);
    }
}

}  // namespace

TTrustStore::TTrustStore(const std::string& appCfgDir)
    : FPinFile(IncludeTrailingDelimiter(appCfgDir) + "trusted-servers.txt"),
      FKnownHostsFile(IncludeTrailingDelimiter(appCfgDir) + "known_hosts") {}

std::string TTrustStore::PinName(const std::string& host, int port) {
    CheckHost(host);
    // A colon marks an IPv6 literal: "::1" on port 990 gives "[::1]:990", "host" on port 21 gives
    // "host:21".
    const bool ipv6 = host.find(':') != std::string::npos;
    return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

std::string TTrustStore::PinOf(const std::string& host, int port) const {
    const std::string name = PinName(host, port);
    for (const auto& line : Lines(FPinFile)) {
        // A line holding only the name has nothing after it; otherwise the fingerprint starts one
        // separator character after the name.
        if (FirstField(line) != name || line.size() <= name.size()) {
            continue;
        }
        const std::string fingerprint = line.substr(name.size() + 1);
        // A malformed fingerprint is skipped, so a later line for the same name can still give the
        // pin; the first well-formed one wins.
        if (TFingerprint::IsWellFormed(fingerprint)) {
            return fingerprint;
        }
    }
    return {};
}

TTrustState TTrustStore::PinState(const std::string& host, int port,
                                  const std::string& fingerprint) const {
    const std::string pin = PinOf(host, port);
    if (pin.empty()) {
        return TTrustState::Unknown;
    }
    // A server with no pin is Unknown rather than Changed, so a first connection is not reported
    // as a changed key.
    return pin == fingerprint ? TTrustState::Known : TTrustState::Changed;
}

std::string TTrustStore::KnownKeyOf(const std::string& host, int port) const {
    for (const TKnownHosts::TKey& key : KnownKeysOf(host, port)) {
        // Revoked keys are passed over; the first other key in file order is returned.
        if (!key.Revoked) {
            return key.Blob;
        }
    }
    return {};
}

std::vector<TKnownHosts::TKey> TTrustStore::KnownKeysOf(const std::string& host, int port) const {
    std::string content;
    if (!TFileContent::ReadIfExists(FKnownHostsFile, content)) {
        return {};
    }
    return TKnownHosts::KeysFor(content, TSshHostKey::KnownHostsName(host, port));
}

void TTrustStore::Trust(const TServerIdentity& identity) const {
    if (identity.Protocol == TFtpProtocol::Sftp) {
        AddKnownHost(identity);
    } else {
        Pin(identity);
    }
}

void TTrustStore::Pin(const TServerIdentity& identity) const {
    const std::string name = PinName(identity.Host, identity.Port);
    if (!TFingerprint::IsWellFormed(identity.Fingerprint)) {
        throw EMurnoError(TErrorKind::Settings, Texts::Security::BadFingerprint);
    }
    // Lines of other servers stay in their order and the new pin goes last, so at most one line
    // per server remains.
    std::vector<std::string> kept;
    for (const auto& line : Lines(FPinFile)) {
        if (FirstField(line) != name) {
            kept.push_back(line);
        }
    }
    kept.push_back(name + " " + identity.Fingerprint);
    Write(FPinFile, kept);
}

void TTrustStore::AddKnownHost(const TServerIdentity& identity) const {
    CheckHost(identity.Host);
    const std::string name = TSshHostKey::KnownHostsName(identity.Host, identity.Port);
    std::vector<std::string> kept;
    for (const auto& line : Lines(FKnownHostsFile)) {
        // A line may name several hosts ("a,b type key"): only this server leaves it.
        const std::string names = FirstField(line);
        std::string others;
        std::istringstream list(names);
        for (std::string each; std::getline(list, each, ',');) {
            if (each != name) {
                others += (others.empty() ? "" : ",") + each;
            }
        }
        // Example: with name "a", names "a,[b]:2222" become "[b]:2222" and the line is kept with
        // its type and key; a line naming only "a" is dropped; unchanged names keep the line as it
        // was.
        if (others == names) {
            kept.push_back(line);
        } else if (!others.empty()) {
            kept.push_back(others + line.substr(names.size()));
        }
    }
    kept.push_back(TSshHostKey::KnownHostsLine(identity.Host, identity.Port, identity));
    Write(FKnownHostsFile, kept);
}
