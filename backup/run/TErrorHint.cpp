#include "backup/run/TErrorHint.h"

#include <array>
#include <initializer_list>

#include "common/TText.h"
#include "common/Texts.h"

namespace {

namespace T = Texts::Backup;

struct TRule {
    std::initializer_list<const char*> Parts;  // any of them in the message
    const char* Hint;
};

// The first rule with a matching part wins: a TLS failure that timed out is about TLS, a
// connection attempt that timed out about the wait.
const std::array<TRule, 10> cRules = {{
    {{T::cMessageTooLong}, T::cHintTooLong},
    // libssh2 says "Authentication failure" where an FTP server says "Login incorrect".
    {{"Authentication failed", "Authentication failure", "Login denied", "Login incorrect",
      "Access denied: 530"},
     T::cHintLogin},
    {{"Couldn't resolve host", "Could not resolve host", T::cHostNotFound}, T::cHintResolve},
    {{"SSL", "TLS", "certificate", T::cNetworkUnusable}, T::cHintTls},
    {{T::cReadTimedOut, "timed out", "Timeout was reached"}, T::cHintTimeout},
    {{"Couldn't connect to server", "Failed to connect", T::cConnectionRefused}, T::cHintRefused},
    {{T::cConnectionReset, T::cConnectionAborted, "transfer closed with"}, T::cHintReset},
    {{T::cNetworkDown, T::cNetworkUnreachable, T::cHostDown, T::cNoRouteToHost,
      T::cAddressNotAvailable, T::cPermissionDenied},
     T::cHintNetwork},
    {{T::cTooManyOpenFiles, T::cNoBufferSpace}, T::cHintLocalResources},
    {{T::cInvalidArgument}, T::cHintAddress},
}};

// Czech texts carry letters outside ASCII; a text without any came from a library or a
// server in English and must not stand alone.
bool InEnglish(const std::string& message) {
    return !message.empty() && TText::IsAscii(message);
}

}  // namespace

std::string TErrorHint::For(const std::string& message) {
    for (const TRule& rule : cRules) {
        for (const char* part : rule.Parts) {
            if (message.find(part) != std::string::npos) {
                return rule.Hint;
            }
        }
    }
    return InEnglish(message) ? T::cHintGeneral : "";
}

std::string TErrorHint::Explained(const std::string& message) {
    const std::string hint = For(message);
    return hint.empty() ? message : message + T::cHintSeparator + hint;
}
