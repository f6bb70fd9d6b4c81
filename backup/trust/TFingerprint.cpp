/*
 * Makes and checks the one fingerprint form, "SHA256:" followed by unpadded Base64 of a SHA-256
 * digest. Of produces it. IsWellFormed accepts only canonical text. FromTyped loosens what a
 * person enters into that shape without demanding canonical Base64. PinnedKeyOption turns it into
 * libcurl's pin by restoring the padding. The three constants tie these together: 7 prefix
 * characters and 43 digest characters.
 */
#include "backup/trust/TFingerprint.h"

#include <openssl/sha.h>

#include <string_view>

#include "settings/TBase64.h"

namespace {

constexpr const char* cPrefix = "SHA256:";
constexpr size_t cPrefixLength = 7;
constexpr size_t cDigestChars = 43;  // 32 bytes in Base64 without the one "="

}  // namespace

std::string TFingerprint::Of(const std::string& publicKey) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(publicKey.data()), publicKey.size(), digest);
    std::string text = TBase64::Encode(std::string(reinterpret_cast<char*>(digest), sizeof digest));
    // 32 bytes encode to 44 characters ending in one "=", so this drops exactly one and leaves 43.
    while (!text.empty() && text.back() == '=') {
        text.pop_back();
    }
    return cPrefix + text;
}

bool TFingerprint::IsWellFormed(const std::string& text) {
    if (text.size() != cPrefixLength + cDigestChars ||
        text.compare(0, cPrefixLength, cPrefix) != 0) {
        return false;
    }
    // Canonical Base64 only: a decoded and re-encoded digest gives back the same text.
    const std::string padded = text.substr(cPrefixLength) + "=";
    const std::string digest = TBase64::DecodeLenient(padded);
    return digest.size() == SHA256_DIGEST_LENGTH && TBase64::Encode(digest) == padded;
}

std::string TFingerprint::FromTyped(const std::string& text) {
    std::string typed = text;
    // Example: 51 characters ending in "=" lose it and leave the 50 that the check below expects.
    if (typed.size() == cPrefixLength + cDigestChars + 1 && typed.back() == '=') {
        typed.pop_back();
    }
    if (typed.size() != cPrefixLength + cDigestChars ||
        typed.compare(0, cPrefixLength, cPrefix) != 0) {
        return {};
    }
    // Not canonical is still a fingerprint: it simply matches no server.
    constexpr std::string_view cAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // The search starts after the prefix, so only the 43 digest characters are checked.
    const bool base64 = typed.find_first_not_of(cAlphabet, cPrefixLength) == std::string::npos;
    return base64 ? typed : std::string();
}

std::string TFingerprint::PinnedKeyOption(const std::string& fingerprint) {
    // Example: "SHA256:" and 43 characters become "sha256//", the same 43 characters and "=".
    return "sha256//" + fingerprint.substr(cPrefixLength) + "=";
}
