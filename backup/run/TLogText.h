#pragma once

#include <string>
#include <string_view>

// How a log message is written where a program other than the window reads it (a terminal,
// a redirected output, the run's record file): names from a server may hold any byte, and a
// raw ESC or NUL would let a peer forge log lines or drive the terminal.
class TLogText {
  public:
    // Bytes below 0x20 other than the line feed, and 0x7F, become "\xHH" (lower-case hex);
    // the C1 controls U+0080–U+009F become "\u00HH".
    static std::string Escaped(std::string_view text);
    // One message as lines: "stamp: " before the first, CR LF and lone CR made line feeds,
    // control bytes escaped, a final line feed; the empty message is an empty line.
    static std::string Lines(const std::string& stamp, std::string_view message);
};
