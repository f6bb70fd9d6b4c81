#include "backup/TFtpAddress.h"

#include <charconv>

#include "common/EMurnoError.h"
#include "common/Texts.h"

namespace {

constexpr int cDefaultPort = 21;

bool IsHostNameByte(unsigned char c) {
    // Letters, digits, '.', '-', '_' and the bytes of UTF-8 (international names).
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_' || c >= 0x80;
}

bool IsIpv6Byte(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
           c == '.';
}

template <typename Pred>
bool AllBytes(const std::string& s, Pred pred) {
    for (unsigned char c : s) {
        if (!pred(c)) {
            return false;
        }
    }
    // An empty string fails even though no byte was rejected, so an empty host is refused.
    return !s.empty();
}

int ParsePort(const std::string& text) {
    int port = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, port);
    // Example: "2121" gives 2121, while "", "21x", "0" or "70000" throw. The ptr != end check
    // rejects trailing bytes that from_chars leaves unread.
    if (text.empty() || ec != std::errc() || ptr != end || port < 1 || port > 65535) {
        throw EMurnoError(Texts::Backup::InvalidFtpPort(text));
    }
    return port;
}

[[noreturn]] void InvalidAddress(const std::string& address) {
    throw EMurnoError(Texts::Backup::InvalidFtpAddress(address));
}

}  // namespace

TFtpAddress::TFtpAddress(const std::string& address) {
    std::string host = address;
    if (!address.empty() && address.front() == '[') {
        const auto close = address.find(']');
        if (close == std::string::npos) {
            InvalidAddress(address);
        }
        // For "[::1]:2121" the host is "::1", and the rest ":2121" gives the port.
        host = address.substr(1, close - 1);
        const std::string rest = address.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') {
                InvalidAddress(address);
            }
            FPort = ParsePort(rest.substr(1));
        }
        if (!AllBytes(host, IsIpv6Byte)) {
            InvalidAddress(address);
        }
        FHost = host;
        return;
    }
    const auto colon = address.find(':');
    if (colon != std::string::npos && address.find(':', colon + 1) != std::string::npos) {
        // A bare IPv6 literal cannot carry a port.
        if (!AllBytes(address, IsIpv6Byte)) {
            InvalidAddress(address);
        }
        FHost = address;
        return;
    }
    if (colon != std::string::npos) {
        host = address.substr(0, colon);
        FPort = ParsePort(address.substr(colon + 1));
    } else {
        FPort = cDefaultPort;
    }
    if (!AllBytes(host, IsHostNameByte)) {
        InvalidAddress(address);
    }
    FHost = host;
}

std::string TFtpAddress::FolderUrl(const std::string& path) const {
    // A colon can only be in an IPv6 host, which a URL needs in brackets.
    const bool ipv6 = FHost.find(':') != std::string::npos;
    std::string url =
        "ftp://" + (ipv6 ? "[" + FHost + "]" : FHost) + ":" + std::to_string(FPort) + "/";
    // A second "/" after the host makes the path absolute for libcurl.
    std::string segment;
    for (char c : path) {
        if (c == '/') {
            url += EncodeSegment(segment) + "/";
            segment.clear();
        } else {
            segment += c;
        }
    }
    url += EncodeSegment(segment);
    if (url.back() != '/') {
        url += '/';
    }
    return url;
}

std::string TFtpAddress::FileUrl(const std::string& folderUrl, const std::string& name) {
    // The name is encoded as one segment, so a '/' in it becomes %2F and cannot reach another
    // folder.
    return folderUrl + EncodeSegment(name);
}

std::string TFtpAddress::EncodeSegment(const std::string& segment) {
    static constexpr char cHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(segment.size());
    for (unsigned char c : segment) {
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // A byte outside the unreserved set becomes % followed by its high and low nibble,
            // e.g. a space (0x20) gives %20; each UTF-8 byte is encoded on its own.
            out += cHex[c >> 4];
            out += cHex[c & 0x0F];
        }
    }
    return out;
}

bool TFtpAddress::HasControlByte(const std::string& text) {
    for (unsigned char c : text) {
        // Bytes below 0x20 and DEL count as control bytes; bytes 0x80 and above do not.
        if (c < 0x20 || c == 0x7F) {
            return true;
        }
    }
    return false;
}
