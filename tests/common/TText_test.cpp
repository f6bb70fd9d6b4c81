/*
 * Table-driven tests of TText's byte-level text helpers: ASCII case folding and comparison, UTF-8
 * and ASCII checks, control detection, percent encoding and decoding, line splitting, and escaping
 * outside text onto one line. Each case lists an input and the expected answer. Cases built with
 * std::string(pointer, count) keep embedded NUL bytes, which shows the helpers go by length, not
 * by a terminating NUL.
 */
#include "common/TText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(TText, CaseFoldingTouchesAsciiLettersOnly) {
    const struct {
        std::string Text;
        std::string Lower;
        std::string Upper;
    } cases[] = {
        {"", "", ""},
        {"MLSD Size", "mlsd size", "MLSD SIZE"},
        {"@[`{", "@[`{", "@[`{"},  // the neighbours of the letter ranges
        {"\xC9\xE9 \xC5\xBD", "\xC9\xE9 \xC5\xBD", "\xC9\xE9 \xC5\xBD"},  // Latin-1 É é, UTF-8 Ž
        {std::string("A\0b", 3), std::string("a\0b", 3), std::string("A\0B", 3)},
    };
    // Bytes at or above 0x80 pass through unchanged, so Latin-1 and UTF-8 letters keep their case.
    for (const auto& c : cases) {
        EXPECT_EQ(TText::LowerAscii(c.Text), c.Lower) << c.Text;
        EXPECT_EQ(TText::UpperAscii(c.Text), c.Upper) << c.Text;
    }
    const struct {
        const char* A;
        const char* B;
        bool Same;
    } pairs[] = {
        {"FtpAddress", "ftpaddress", true},
        {"Murno", "MURNO", true},
        {"", "", true},
        {"top", "top ", false},
        {"\xC9", "\xE9", false},
        {"[", "{", false},
    };
    // '[' (0x5B) and '{' (0x7B) differ by 0x20 as case pairs do, and so do 0xC9 and 0xE9, yet
    // neither pair matches: only A-Z and a-z fold.
    for (const auto& p : pairs) {
        EXPECT_EQ(TText::SameNoCase(p.A, p.B), p.Same) << p.A << " / " << p.B;
    }
}

TEST(TText, Utf8Validation) {
    const struct {
        std::string Text;
        bool Utf8;
        bool Ascii;
    } cases[] = {
        {"", true, true},
        {"index.php", true, true},
        {"\xC5\xBEluto\xC5\xA5ou\xC4\x8Dk\xC3\xBD", true, false},  // žluťoučký
        {"\xE2\x82\xAC", true, false},                             // €
        {"\xF0\x9F\x98\x80", true, false},                         // U+1F600
        {"\xF4\x8F\xBF\xBF", true, false},                         // U+10FFFF
        {"\xF4\x90\x80\x80", false, false},                        // above U+10FFFF
        {"\xC0\xAF", false, false},                                // overlong "/"
        {"\xE0\x80\xAF", false, false},                            // overlong, three bytes
        {"\xED\xA0\x80", false, false},                            // surrogate
        {"\xC5", false, false},                                    // cut short
        {"\xE2\x82", false, false},
        {"\x80", false, false},  // continuation alone
        {"\xC5\x41", false, false},
        {"\xF8\x88\x80\x80\x80", false, false},  // five-byte form
        {"caf\xE9", false, false},               // Latin-1
    };
    // IsAscii holds only when every byte is below 0x80, so each valid non-ASCII case is false.
    // IsUtf8 refuses overlong forms, surrogates, code points above U+10FFFF, cut sequences and
    // stray continuation bytes.
    for (const auto& c : cases) {
        EXPECT_EQ(TText::IsUtf8(c.Text), c.Utf8) << testing::PrintToString(c.Text);
        EXPECT_EQ(TText::IsAscii(c.Text), c.Ascii) << testing::PrintToString(c.Text);
    }
}

TEST(TText, ControlCharacters) {
    const struct {
        std::string Text;
        bool Control;
    } cases[] = {
        {"", false},    {"a b~", false}, {"\xC5\xBD\x80\xFF", false},
        {"a\tb", true}, {"\r\n", true},  {std::string("a\0", 2), true},
        {"\x1F", true}, {"x\x7F", true}, {"\x20", false},
    };
    // Controls are 0x00 to 0x1F and 0x7F; the blank 0x20 and bytes from 0x80 up are not.
    for (const auto& c : cases) {
        EXPECT_EQ(TText::HasControl(c.Text), c.Control) << testing::PrintToString(c.Text);
    }
}

TEST(TText, PercentEncodingAndDecoding) {
    const struct {
        std::string Plain;
        std::string Encoded;
    } cases[] = {
        {"", ""},
        {"Az09-_.~", "Az09-_.~"},
        {"a b&c=d#e+f%g", "a%20b%26c%3Dd%23e%2Bf%25g"},
        {"\r\n/\xC5\xBD", "%0D%0A%2F%C5%BD"},
        {std::string("\0\xFF", 2), "%00%FF"},
    };
    // Only A-Z, a-z, 0-9 and -_.~ stay as they are; every other byte, '/' and '%' included,
    // becomes '%' and two upper-case hex digits.
    for (const auto& c : cases) {
        EXPECT_EQ(TText::PercentEncode(c.Plain), c.Encoded);
        EXPECT_EQ(TText::PercentDecode(c.Encoded), c.Plain);
    }
    const struct {
        const char* Encoded;
        std::string Plain;
    } decodings[] = {
        {"%c5%bd", "\xC5\xBD"},  // lower-case hex digits
        {"100%", "100%"},        // a "%" that starts no escape stays
        {"%4", "%4"},           {"%4g%41", "%4gA"},
        {"%%41", "%A"},         {"a+b", "a+b"},  // a plus is no blank outside forms
    };
    // Decoding is lenient. In "%4g%41" the escape "%4g" is not hex and stays, then "%41" gives
    // 'A'. In "%%41" the first '%' starts no escape and the second one does.
    for (const auto& d : decodings) {
        EXPECT_EQ(TText::PercentDecode(d.Encoded), d.Plain) << d.Encoded;
    }
}

TEST(TText, LineSplitting) {
    using TLines = std::vector<std::string>;
    const struct {
        std::string Text;
        TLines Lines;
    } cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\r\r\nb", {"a", "", "b"}},
        {"\n\n", {"", ""}},
        {"a\n\rb", {"a", "", "b"}},  // LF CR is two ends
        {std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
    };
    // CR LF, a lone LF and a lone CR each end a line, a final line end adds no empty line, and
    // empty text has no lines. In "a", CR, CR LF, "b", the CR ends "a" and the CR LF ends an empty
    // line.
    for (const auto& c : cases) {
        EXPECT_EQ(TText::SplitLines(c.Text), c.Lines) << testing::PrintToString(c.Text);
    }
}

// Outside text keeps to one line: a CR in a reply cannot start a line that looks like the
// program's own, and the C1 controls (which some terminals obey) are escaped like the C0 ones.
TEST(TTextTest, OutsideTextStaysOnOneLine) {
    const struct {
        std::string Text;
        std::string Line;
    } cases[] = {
        {"550 denied\r17 Dec 2026 2:30:00: Záloha dat byla dokončena",
         "550 denied\\x0d17 Dec 2026 2:30:00: Záloha dat byla dokončena"},
        {"a\r\nb\nc", "a\\x0d\\x0ab\\x0ac"},
        {"CSI \xc2\x9b"
         "2J, NEL \xc2\x85, NBSP \xc2\xa0",
         "CSI \\u009b2J, NEL \\u0085, NBSP \xc2\xa0"},
        {"žluťoučký", "žluťoučký"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TText::OneLine(c.Text), c.Line);
    }
}

}  // namespace
