/*
 * Turns a configured server address into a host and port, then builds from them the libcurl URLs
 * of folders and files and the quoted paths of SFTP commands. The constructor accepts only a
 * bracketed IPv6 literal with an optional port, a bare IPv6 literal, or a host name with an
 * optional port, and throws a Settings error for anything else. Because of that check the URL
 * builders join FHost without checking it again. ExactFolderUrl and the callers of FileUrl start
 * from what FolderUrl returns.
 */
#include "backup/ftp/TFtpAddress.h"

#include <charconv>
#include <string_view>

#include "common/EMurnoError.h"
#include "common/TText.h"
#include "common/Texts.h"

namespace {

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
    // An empty string fails, so an empty address or "[]" is rejected.
    return !s.empty();
}

int ParsePort(const std::string& text) {
    int port = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, port);
    // from_chars takes only leading digits, so ptr != end rejects "21x"; "+21" fails to parse, and
    // "0" or "70000" fail the range check.
    if (text.empty() || ec != std::errc() || ptr != end || port < 1 || port > 65535) {
        throw EMurnoError(TErrorKind::Settings, Texts::Backup::InvalidFtpPort(text));
    }
    return port;
}

[[noreturn]] void InvalidAddress(const std::string& address) {
    throw EMurnoError(TErrorKind::Settings, Texts::Backup::InvalidFtpAddress(address));
}

}  // namespace

TFtpAddress::TFtpAddress(const std::string& address, TFtpProtocol protocol)
    : FPort(TFtpProtocolName::DefaultPort(protocol)), FProtocol(protocol) {
    std::string host = address;
    if (!address.empty() && address.front() == '[') {
        const auto close = address.find(']');
        if (close == std::string::npos) {
            InvalidAddress(address);
        }
        // For "[::1]:2121", close is 4, host is "::1" and rest is ":2121", which gives port 2121.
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
    // Two or more colons mean a bare IPv6 literal such as "::1", which keeps the protocol's
    // default port.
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
    }
    if (!AllBytes(host, IsHostNameByte)) {
        InvalidAddress(address);
    }
    FHost = host;
}

std::string TFtpAddress::FolderUrl(const std::string& path) const {
    // Host names cannot hold ':', so a colon marks an IPv6 host, whose brackets are put back.
    const bool ipv6 = FHost.find(':') != std::string::npos;
    std::string url = std::string(TFtpProtocolName::UrlScheme(FProtocol)) + "://" +
                      (ipv6 ? "[" + FHost + "]" : FHost) + ":" + std::to_string(FPort) + "/";
    // For FTP a second "/" after the host makes the path absolute. An SFTP URL's path is
    // always absolute, and libcurl reads "~/" as the login (home) folder.
    std::string_view rest = path;
    if (FProtocol == TFtpProtocol::Sftp) {
        if (rest.empty() || rest.front() != '/') {
            url += "~/";
        } else {
            rest.remove_prefix(1);
        }
    }
    std::string segment;
    for (char c : rest) {
        if (c == '/') {
            url += TText::PercentEncode(segment) + "/";
            segment.clear();
        } else {
            segment += c;
        }
    }
    url += TText::PercentEncode(segment);
    if (url.back() != '/') {
        url += '/';
    }
    return url;
}

std::string TFtpAddress::ExactFolderUrl(const std::string& path) const {
    // libcurl drops the last "/" of an FTP folder URL's path; a second one keeps the first.
    // Other schemes (SFTP) name the folder by the path itself.
    std::string url = FolderUrl(path);
    if (url.rfind("ftp://", 0) == 0 && !path.empty() && path.back() == '/') {
        url += '/';
    }
    return url;
}

std::string TFtpAddress::FileUrl(const std::string& folderUrl, const std::string& name) {
    return folderUrl + TText::PercentEncode(name);
}

std::string TFtpAddress::SftpCommandPath(const std::string& folder, const std::string& name) {
    std::string path = folder;
    if (!path.empty() && path.back() != '/') {
        path += '/';
    }
    path += name;
    std::string quoted = "\"";
    for (const char c : path) {
        // Escaping '"' and '\\' keeps the whole path inside one quoted argument.
        if (c == '"' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + "\"";
}
