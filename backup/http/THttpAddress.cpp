/*
 * Splits a script address into scheme, user information, host, port and request target, in that
 * order. The scheme fixes the default port, and the path or query is cut off before the "@" is
 * sought. Host and port are checked last. Each malformed part throws the same Settings error
 * through Invalid.
 */
#include "backup/http/THttpAddress.h"

#include <algorithm>
#include <cctype>

#include "common/EMurnoError.h"
#include "common/TText.h"
#include "common/Texts.h"

namespace {

[[noreturn]] void Invalid() {
    throw EMurnoError(TErrorKind::Settings, Texts::Backup::cInvalidScriptAddress);
}

std::string Lower(std::string text) {
    return TText::LowerAscii(text);
}

}  // namespace

THttpAddress::THttpAddress(const std::string& url) {
    std::string rest = url;
    // Only the text before "://" is the scheme, compared without regard to case. Without one, FTls
    // stays false.
    if (const size_t schemeEnd = url.find("://"); schemeEnd != std::string::npos) {
        FTls = Lower(url.substr(0, schemeEnd)) == "https";
        rest = url.substr(schemeEnd + 3);
    }

    // A "?" ends the host as well as a "/": an address without a path would otherwise carry
    // the appended query, password and all, into the host name and the name lookup.
    const size_t authorityEnd = rest.find_first_of("/?");
    std::string authority = rest.substr(0, authorityEnd);
    if (authorityEnd == std::string::npos) {
        FTarget = "/";
    } else {
        FTarget = rest.substr(authorityEnd);
        // "host?a=1" gives the target "/?a=1".
        if (FTarget.front() == '?') {
            FTarget.insert(0, "/");
        }
    }

    // find takes the first "@", so a second one stays in the host and is refused below.
    if (const size_t at = authority.find('@'); at != std::string::npos) {
        SplitUserInfo(authority.substr(0, at));
        authority.erase(0, at + 1);
    }
    SplitHostPort(authority);
}

void THttpAddress::SplitUserInfo(const std::string& userInfo) {
    FHasUserInfo = true;
    const size_t colon = userInfo.find(':');
    FUser = TText::PercentDecode(userInfo.substr(0, colon));
    if (colon != std::string::npos) {
        FPassword = TText::PercentDecode(userInfo.substr(colon + 1));
    }
}

void THttpAddress::SplitHostPort(const std::string& hostPort) {
    // Without a ":" the host runs to the end. For "[::1]:8080", the bracket case overrides the
    // colon inside the literal.
    size_t hostEnd = std::min(hostPort.find(':'), hostPort.size());
    if (!hostPort.empty() && hostPort.front() == '[') {
        const size_t close = hostPort.find(']');
        if (close == std::string::npos) {
            Invalid();
        }
        // The brackets stay part of the host, so what follows "]" must be empty, ":" or ":port".
        hostEnd = close + 1;
    }
    FHost = hostPort.substr(0, hostEnd);
    // Neither can stand in a host name; left in, they would move libcurl's idea of the host.
    if (FHost.find_first_of("@#") != std::string::npos) {
        Invalid();
    }
    if (FHost.empty()) {
        FHost = "localhost";
    }

    FPort = DefaultPort();
    const std::string after = hostPort.substr(hostEnd);
    // A bare trailing colon keeps the scheme's default port.
    if (after.empty() || after == ":") {
        return;
    }
    const std::string portText = after.substr(1);
    // At most five digits keeps stoi within int. "99999" passes here and is refused by the range
    // check.
    if (after.front() != ':' || portText.size() > 5 ||
        !std::all_of(portText.begin(), portText.end(),
                     [](unsigned char c) { return std::isdigit(c) != 0; })) {
        Invalid();
    }
    FPort = std::stoi(portText);
    if (FPort < 1 || FPort > 65535) {
        Invalid();
    }
}
