#pragma once

#include <string>
#include <string_view>
#include <vector>

// Byte-level text helpers shared by every layer. None of them looks at the locale: ASCII
// letters are the only letters that change case, and every other byte stays as it is.
class TText {
  public:
    static char LowerAscii(char c);
    static char UpperAscii(char c);
    static std::string LowerAscii(std::string_view text);
    static std::string UpperAscii(std::string_view text);
    // Equal when ASCII case is disregarded.
    static bool SameNoCase(std::string_view a, std::string_view b);

    // Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
    static bool IsUtf8(std::string_view text);
    static bool IsAscii(std::string_view text);
    // Holds a byte below 0x20 or 0x7F (DEL).
    static bool HasControl(std::string_view text);

    // C0 controls (but the line feed when keepLineFeeds) and DEL become "\xHH" (lower-case
    // hex), the C1 controls U+0080–U+009F (which some terminals obey like ESC) "\u00HH".
    static std::string EscapedControls(std::string_view text, bool keepLineFeeds);
    // Text from outside (a server's reply, a name) made one line: every control escaped, CR
    // and LF too, so that it cannot start a line that looks like the program's own.
    static std::string OneLine(std::string_view text) { return EscapedControls(text, false); }

    // One word for a POSIX shell, pasted as it is: unchanged when it holds only letters,
    // digits and "_./:=@%+,-", otherwise in single quotes (a quote inside as '\'').
    static std::string ShellQuoted(std::string_view text);

    // Every byte but ASCII letters, digits, "-", "_", "." and "~" becomes "%XX".
    static std::string PercentEncode(std::string_view text);
    // "%XX" (either case) becomes its byte; a "%" that does not start two hex digits stays.
    static std::string PercentDecode(std::string_view text);

    // Lines end at CR LF, a lone LF or a lone CR; the text after the last end is a line when
    // it is not empty. Line ends are not part of the lines.
    static std::vector<std::string> SplitLines(std::string_view text);
};
