#include "backup/base/TSecretMask.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>

#include "common/TText.h"
#include "settings/TBase64.h"

namespace {

// The dump request's query; its value is the script password, however a page renders it.
constexpr std::string_view cQueryKey = "zal=";

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = TText::LowerAscii(c);
    return (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
}

struct TEntity {
    char Byte;
    std::string_view Text;
};

constexpr std::array<TEntity, 7> cEntities = {{{'&', "&amp;"},
                                               {'<', "&lt;"},
                                               {'>', "&gt;"},
                                               {'"', "&quot;"},
                                               {'\'', "&#39;"},
                                               {'\'', "&#x27;"},
                                               {'\'', "&apos;"}}};

// Each way a page may spell one byte: literally (in either ASCII case), "+" for a blank,
// "%XX", an HTML entity. Calls take(length) for each spelling found at `at`.
template <typename TTake>
void EachSpelling(std::string_view text, size_t at, char byte, TTake take) {
    if (at >= text.size()) {
        return;
    }
    // A page may change the case of what it quotes; a password in other case still tells.
    if (TText::LowerAscii(text[at]) == TText::LowerAscii(byte) ||
        (byte == ' ' && text[at] == '+')) {
        take(size_t{1});
    }
    if (text[at] == '%' && at + 2 < text.size()) {
        const int high = HexDigit(text[at + 1]);
        const int low = HexDigit(text[at + 2]);
        if (high >= 0 && low >= 0 &&
            TText::LowerAscii(static_cast<char>(high * 16 + low)) == TText::LowerAscii(byte)) {
            take(size_t{3});
        }
    }
    for (const TEntity& entity : cEntities) {
        if (entity.Byte == byte && text.substr(at, entity.Text.size()) == entity.Text) {
            take(entity.Text.size());
        }
    }
}

// The end of the longest spelling of secret[from..] that starts at `at`; 0 when there is none.
// A byte may be spelled in more than one way ("&" or "&amp;"), so each is followed.
size_t SecretEnd(std::string_view text, size_t at, std::string_view secret) {
    if (secret.empty()) {
        return at;
    }
    size_t best = 0;
    EachSpelling(text, at, secret.front(), [&](size_t used) {
        best = std::max(best, SecretEnd(text, at + used, secret.substr(1)));
    });
    return best;
}

// The length of the secret spelled from `at` on; 0 when it is not there.
size_t SecretAt(std::string_view text, size_t at, const std::string& secret) {
    const size_t end = SecretEnd(text, at, secret);
    return end == 0 ? 0 : end - at;
}

bool EndsQueryValue(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= ' ' || c == '&' || c == '"' || c == '\'' || c == '<' || c == '>' || c == '#';
}

// Base64 of text that starts 0, 1 or 2 bytes into a group: the characters that depend on the
// secret alone, so that the secret is found inside a longer encoded text too.
std::vector<std::string> Base64Cores(const std::string& secret) {
    std::vector<std::string> cores;
    for (size_t shift = 0; shift < 3; ++shift) {
        const std::string encoded = TBase64::Encode(std::string(shift, '\0') + secret);
        const size_t first = (shift * 8 + 5) / 6;
        const size_t last = ((shift + secret.size()) * 8) / 6;
        if (last > first) {
            cores.push_back(encoded.substr(first, last - first));
        }
    }
    return cores;
}

std::string UrlSafe(std::string text) {
    std::replace(text.begin(), text.end(), '+', '-');
    std::replace(text.begin(), text.end(), '/', '_');
    return text;
}

}  // namespace

void TSecretMask::AddSecret(const std::string& secret, const std::vector<std::string>& users) {
    if (secret.empty()) {
        return;
    }
    FSecrets.push_back(secret);
    std::vector<std::string> forms = {TBase64::Encode(secret)};
    for (const std::string& user : users) {
        forms.push_back(TBase64::Encode(user + ":" + secret));
    }
    // Short cores would hide ordinary words; a secret that short is found as typed.
    constexpr size_t cShortestCore = 4;
    for (const std::string& core : Base64Cores(secret)) {
        if (core.size() >= cShortestCore) {
            forms.push_back(core);
        }
    }
    for (const std::string& form : std::vector<std::string>(forms)) {
        forms.push_back(UrlSafe(form));
    }
    FBase64Forms.insert(FBase64Forms.end(), forms.begin(), forms.end());
    // Longer forms first, so that a whole one is hidden before a part of it.
    std::sort(FBase64Forms.begin(), FBase64Forms.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
}

std::string TSecretMask::Masked(std::string_view text) const {
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        if (text.substr(at, cQueryKey.size()) == cQueryKey) {
            size_t end = at + cQueryKey.size();
            while (end < text.size() && !EndsQueryValue(text[end])) {
                ++end;
            }
            out += cQueryKey;
            if (end > at + cQueryKey.size()) {
                out += cMask;
            }
            at = end;
            continue;
        }
        std::optional<size_t> hidden;
        for (const std::string& secret : FSecrets) {
            if (const size_t length = SecretAt(text, at, secret); length > 0) {
                hidden = std::max(hidden.value_or(0), length);
            }
        }
        for (const std::string& form : FBase64Forms) {
            if (text.substr(at, form.size()) == form) {
                hidden = std::max(hidden.value_or(0), form.size());
                break;
            }
        }
        if (hidden) {
            out += cMask;
            at += *hidden;
        } else {
            out += text[at];
            ++at;
        }
    }
    return out;
}
