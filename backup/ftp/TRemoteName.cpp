/*
 * Decides which listed names the walk may request, enter and store, and how the log shows them.
 * Which names can be stored depends on the platform, and which can be requested depends on the
 * protocol.
 */
#include "backup/ftp/TRemoteName.h"

#include <string_view>

#include "common/TText.h"
#include "settings/TdmUtils.h"

namespace TRemoteName {

std::string AddSlash(const std::string& path) {
    if (path.empty() || path.back() == '/') {
        return path;
    }
    return path + "/";
}

std::string ShownName(const std::string& name) {
    if (TText::IsUtf8(name)) {
        return TText::OneLine(name);
    }
    // A non-UTF-8 name has each byte of 0x80 or above written as the two-byte UTF-8 form of that
    // code point: 0xE9 becomes 0xC3 0xA9.
    std::string shown;
    for (unsigned char c : name) {
        if (c < 0x80) {
            shown += static_cast<char>(c);
        } else {
            shown += static_cast<char>(0xC0 | (c >> 6));
            shown += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return TText::OneLine(shown);
}

bool IsOwnEntry(const std::string& name) {
    return name == "." || name == "..";
}

bool IsRequestable(const std::string& name, bool sftp) {
    // The length is given explicitly so that the NUL byte is part of the set. A plain literal
    // would end at it.
    const std::string_view cut = sftp ? std::string_view("\0", 1) : std::string_view("\r\n\0", 3);
    return name.find_first_of(cut) == std::string::npos;
}

namespace {

bool IsStorable(const std::string& name) {
#ifdef _WIN32
    return TdmUtils::IsValidFileName(name) && !IsOwnEntry(name);
#else
    return !name.empty() && name.find('/') == std::string::npos && !IsOwnEntry(name);
#endif
}

}  // namespace

bool IsDownloadableName(const std::string& name, bool sftp) {
    // Over FTP, control bytes are also refused here, which is the only difference from
    // IsEnterableName.
    return IsStorable(name) && IsRequestable(name, sftp) && (sftp || !TText::HasControl(name));
}

bool IsEnterableName(const std::string& name, bool sftp) {
    return IsStorable(name) && IsRequestable(name, sftp);
}

}  // namespace TRemoteName
