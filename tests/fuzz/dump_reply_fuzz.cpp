// The body the dump script sends back, which names the file to download and delete.
#include <cstddef>
#include <cstdint>
#include <string>

#include "TFuzzCheck.h"
#include "backup/run/TDumpReply.h"
#include "settings/TdmUtils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    const TDumpReply reply = TDumpReply::Read(body);

    // A control byte becomes four characters ("\x1b"), a line end two.
    TFuzzCheck::That(reply.Logged.size() <= 4 * size + 2,
                     "the log line grows by escapes and line ends only");
    for (const char c : reply.Logged) {
        const auto byte = static_cast<unsigned char>(c);
        TFuzzCheck::That(c == '\r' || c == '\n' || (byte >= 0x20 && byte != 0x7F),
                         "no control byte but line ends reaches the log");
    }
    TFuzzCheck::That(reply.Logged.empty() || reply.Logged.ends_with("\r\n"),
                     "the logged lines end in CR LF");
    if (!reply.Name.empty()) {
        TFuzzCheck::That(reply.Name.find_first_of("\r\n") == std::string::npos,
                         "a dump name is one line");
        TFuzzCheck::That(TdmUtils::IsValidFileName(reply.Name), "a dump name is a file name");
        TFuzzCheck::That(body.starts_with(reply.Name), "the dump name is the reply's first line");
        TFuzzCheck::That(body.find_first_not_of("\r\n", reply.Name.size()) == std::string::npos,
                         "nothing but line ends follows the dump name");
    }
    // A trailing line end never changes which file the reply names.
    TFuzzCheck::That(TDumpReply::Read(body + "\r\n").Name == reply.Name,
                     "a trailing line end changes nothing");
    return 0;
}
