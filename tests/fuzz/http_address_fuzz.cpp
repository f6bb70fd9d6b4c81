// The configured address of the dump script.
#include <cstddef>
#include <cstdint>
#include <string>

#include "TFuzzCheck.h"
#include "backup/http/THttpAddress.h"
#include "common/EMurnoError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string url(reinterpret_cast<const char*>(data), size);
    // Any bytes are tried; a refusal is thrown as EMurnoError and ends the checks.
    try {
        const THttpAddress address(url);
        TFuzzCheck::That(address.Port() >= 1 && address.Port() <= 65535, "a port fits");
        TFuzzCheck::That(!address.Host().empty(), "a host is never empty");
        // Characters that end or split the host never remain in it.
        TFuzzCheck::That(address.Host().find_first_of("@#/?") == std::string::npos,
                         "no '@', '#', '/' or '?' in the host");
        TFuzzCheck::That(address.Target().starts_with("/"), "a target starts with '/'");
        // One byte beyond the URL's length leaves room for a '/' the URL may lack.
        TFuzzCheck::That(address.Target().size() <= url.size() + 1, "the target is the URL's");
        // User or password may be set only when the URL has user information.
        TFuzzCheck::That(
            address.HasUserInfo() || (address.User().empty() && address.Password().empty()),
            "no user without user information");
        // Both are cut from the URL, so together they cannot be longer than it.
        TFuzzCheck::That(address.User().size() + address.Password().size() <= url.size(),
                         "user information comes from the URL");
    } catch (const EMurnoError&) {
        // A refused address is an expected answer.
    }
    return 0;
}
