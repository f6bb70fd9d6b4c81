/*
 * Reads known_hosts text and returns the key blobs that apply to one server name. KeysFor walks
 * the lines, strips comments and markers, then decodes each key strictly. It matches the host
 * field through HostsMatch, which sends hashed names to HashedMatch and plain patterns to Glob.
 * Finally it checks the declared key type against the one inside the blob through TSshHostKey. Any
 * failure only skips its line with continue, so one bad line never stops the reading. Every method
 * is static and no state is shared between calls.
 */
#include "backup/trust/TKnownHosts.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <sstream>

#include "backup/trust/TSshHostKey.h"
#include "common/EMurnoError.h"
#include "common/TText.h"
#include "settings/TBase64.h"

namespace {

// Base64 as OpenSSH writes it; anything else is a damaged line, not a shorter key.
bool DecodeStrict(const std::string& text, std::string& bytes) {
    bytes = TBase64::DecodeLenient(text);
    // An empty decode is refused too, so a blank or wholly invalid field never counts as a key.
    return !bytes.empty() && TBase64::Encode(bytes) == text;
}

}  // namespace

std::vector<TKnownHosts::TKey> TKnownHosts::KeysFor(const std::string& text,
                                                    const std::string& name) {
    std::vector<TKey> keys;
    for (const std::string& line : TText::SplitLines(text)) {
        std::istringstream fields(line);
        std::string first;
        // A blank line fails the read, so first is never empty when its first character is looked
        // at.
        if (!(fields >> first) || first[0] == '#') {
            continue;
        }
        bool revoked = false;
        if (first[0] == '@') {
            // "@cert-authority" keys sign host certificates, which are not used here.
            if (first != "@revoked") {
                continue;
            }
            revoked = true;
            // The host field follows the marker; a line holding only "@revoked" is passed over.
            if (!(fields >> first)) {
                continue;
            }
        }
        std::string type;
        std::string encoded;
        std::string blob;
        if (!(fields >> type >> encoded) || !DecodeStrict(encoded, blob) ||
            !HostsMatch(first, name)) {
            continue;
        }
        try {
            // A line whose declared type differs from the type inside the blob is passed over
            // instead of being trusted under the wrong type.
            if (TSshHostKey::FromBlob(blob).KeyType != type) {
                continue;
            }
        } catch (const EMurnoError&) {
            continue;
        }
        keys.push_back({blob, revoked});
    }
    return keys;
}

// OpenSSH's rule: a negated pattern that matches rules the line out, else any pattern that
// matches rules it in.
bool TKnownHosts::HostsMatch(const std::string& patterns, const std::string& name) {
    if (patterns.rfind("|1|", 0) == 0) {
        return HashedMatch(patterns, name);
    }
    bool matched = false;
    std::istringstream list(patterns);
    // Example: "*.example.org,!bad.example.org" with name "bad.example.org" matches the first
    // pattern, but the negated one returns false whatever their order.
    for (std::string each; std::getline(list, each, ',');) {
        const bool negated = !each.empty() && each[0] == '!';
        const std::string pattern = negated ? each.substr(1) : each;
        if (Glob(pattern.c_str(), name.c_str())) {
            if (negated) {
                return false;
            }
            matched = true;
        }
    }
    return matched;
}

// "|1|" Base64(salt) "|" Base64(HMAC-SHA1 of the name keyed with the salt).
bool TKnownHosts::HashedMatch(const std::string& hashed, const std::string& name) {
    // The search starts at 3, past the bars of the "|1|" prefix itself.
    const size_t bar = hashed.find('|', 3);
    std::string salt;
    std::string digest;
    if (bar == std::string::npos || !DecodeStrict(hashed.substr(3, bar - 3), salt) ||
        !DecodeStrict(hashed.substr(bar + 1), digest)) {
        return false;
    }
    unsigned char computed[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!HMAC(EVP_sha1(), salt.data(), static_cast<int>(salt.size()),
              reinterpret_cast<const unsigned char*>(name.data()), name.size(), computed, &size)) {
        return false;
    }
    // The whole digest must equal the HMAC, so a truncated or longer stored value never matches.
    return digest == std::string(reinterpret_cast<const char*>(computed), size);
}

// "*" any run of characters, "?" any one character; letters compared without case, as host
// names are.
bool TKnownHosts::Glob(const char* pattern, const char* text) {
    for (;; ++pattern, ++text) {
        if (*pattern == '\0') {
            return *text == '\0';
        }
        if (*pattern == '*') {
            // Example: "*.org" against "a.org" first tries ".org" on "a.org", which fails, then on
            // ".org", which matches; trying the text itself first lets "*" match an empty run.
            for (const char* rest = text;; ++rest) {
                if (Glob(pattern + 1, rest)) {
                    return true;
                }
                // The end is checked after trying, so a trailing "*" still matches the empty
                // remainder.
                if (*rest == '\0') {
                    return false;
                }
            }
        }
        if (*text == '\0') {
            return false;
        }
        const auto lower = [](char ch) {
            return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch;
        };
        // "?" stands for any one character but not the end of the text, which was checked above.
        if (*pattern != '?' && lower(*pattern) != lower(*text)) {
            return false;
        }
    }
}
