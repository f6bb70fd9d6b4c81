// The configured FTP address, then a folder path and a file name from the server or the
// settings: input "address NUL path NUL name".
#include <cstddef>
#include <cstdint>
#include <string>

#include "TFuzzCheck.h"
#include "TFuzzInput.h"
#include "backup/ftp/TFtpAddress.h"
#include "common/EMurnoError.h"
#include "common/TText.h"

namespace {

bool IsUrlByte(unsigned char c) {
    return c > 0x20 && c < 0x7F && c != '#' && c != '?';
}

void CheckUrl(const std::string& url) {
    for (const unsigned char c : url) {
        TFuzzCheck::That(IsUrlByte(c), "a URL holds only visible ASCII, no '#' or '?'");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto parts = TFuzzInput(data, size).Parts(3);
    const std::string& path = parts[1];
    const std::string& name = parts[2];

    const std::string encoded = TText::PercentEncode(name);
    TFuzzCheck::That(encoded.find('/') == std::string::npos, "a segment holds no '/'");
    TFuzzCheck::That(TText::PercentDecode(encoded) == name, "a segment decodes to the name");
    CheckUrl(encoded);

    try {
        const TFtpAddress address(parts[0]);
        TFuzzCheck::That(!address.Host().empty(), "a host is never empty");
        TFuzzCheck::That(address.Port() >= 1 && address.Port() <= 65535, "a port fits");
        const std::string folder = address.FolderUrl(path);
        TFuzzCheck::That(folder.starts_with("ftp://") && folder.ends_with("/"),
                         "a folder URL is ftp:// and ends in '/'");
        // The host may hold UTF-8; the path after it is encoded.
        CheckUrl(folder.substr(folder.find('/', 6)));
        const std::string file = TFtpAddress::FileUrl(folder, name);
        TFuzzCheck::That(file == folder + encoded, "a file URL is its folder plus the name");
    } catch (const EMurnoError&) {
        // A refused address is the expected answer to most inputs.
    }
    return 0;
}
