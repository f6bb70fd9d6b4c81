// The control connection's reply lines: a single reply and the lines of a FEAT reply.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "TFuzzCheck.h"
#include "backup/ftp/TFtpClientReply.h"
#include "common/TText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> lines = TText::SplitLines(bytes);
    int lastCode = 0;
    for (const std::string& line : lines) {
        const int code = TFtpClientReply::Code(line);
        TFuzzCheck::That(code == 0 || (code >= 0 && code <= 999), "a code has three digits");
        const std::string text = TFtpClientReply::Text(line);
        TFuzzCheck::That(text.size() <= line.size(), "the text is part of the line");
        // A line without a code (0) is all text; otherwise the text is the line's tail after the
        // code.
        TFuzzCheck::That(code == 0 ? text == line : line.ends_with(text),
                         "the text is what follows the code");
        // Any other code must not count as too many connections, whatever the text says.
        const bool tooMany = TFtpClientReply::TooManyConnections(code, text);
        TFuzzCheck::That(!tooMany || code == 421 || code == 530,
                         "only 421 and 530 speak of too many connections");
        // A line without a code keeps the last real one; with no coded line at all, lastCode stays
        // 0.
        lastCode = code != 0 ? code : lastCode;
    }
    // Whatever the FEAT lines say, the choice is one of two commands.
    const std::string command = TFtpClientReply::ListCommand(lines);
    TFuzzCheck::That(command == "MLSD" || command == "LIST -a", "a known listing command");
    const auto retry = TFtpClientReply::AfterFailedListing(lastCode, command);
    // A lastCode of 0, when no line carried a code, must ask again rather than switch commands.
    TFuzzCheck::That(lastCode != 0 || retry == TFtpClientReply::TListRetry::Again,
                     "a failed connection is asked again");
    TFuzzCheck::That(retry != TFtpClientReply::TListRetry::PlainList || command == "LIST -a",
                     "plain LIST only after LIST -a");
    return 0;
}
