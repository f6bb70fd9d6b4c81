#include "backup/run/TErrorHint.h"

#include <array>
#include <initializer_list>

#include "common/Texts.h"

namespace {

namespace T = Texts::Backup;

struct TRule {
    std::initializer_list<const char*> Parts;  // any of them in the message
    const char* Hint;
};

// The first rule with a matching part wins: a TLS failure that timed out is about TLS, a
// connection attempt that timed out about the wait.
const std::array<TRule, 7> cRules = {{
    {{T::cMessageTooLong}, T::cHintTooLong},
    // libssh2 says "Authentication failure" where an FTP server says "Login incorrect".
    {{"Authentication failed", "Authentication failure", "Login denied", "Login incorrect",
      "Access denied: 530"},
     T::cHintLogin},
    {{"Couldn't resolve host", "Could not resolve host", T::cHostNotFound}, T::cHintResolve},
    {{"SSL", "TLS", "certificate"}, T::cHintTls},
    {{T::cReadTimedOut, "timed out", "Timeout was reached"}, T::cHintTimeout},
    {{"Couldn't connect to server", "Failed to connect", T::cConnectionRefused}, T::cHintRefused},
    {{T::cConnectionReset}, T::cHintReset},
}};

}  // namespace

std::string TErrorHint::For(const std::string& message) {
    // A completed exchange whose reply was no file name: the script refused.
    if (message == T::DumpError(0, "")) {
        return T::cHintScriptRefused;
    }
    for (const TRule& rule : cRules) {
        for (const char* part : rule.Parts) {
            if (message.find(part) != std::string::npos) {
                return rule.Hint;
            }
        }
    }
    return "";
}

std::string TErrorHint::Explained(const std::string& message) {
    const std::string hint = For(message);
    return hint.empty() ? message : message + T::cHintSeparator + hint;
}
