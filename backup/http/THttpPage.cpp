/*
 * Finds a short, displayable title in an HTML body. IsHtml looks for any of five opening markers
 * in a lower-cased copy. Title finds the first title element in that copy and applies the same
 * offsets to the original body, which relies on the lowering leaving each byte in place. The raw
 * text then goes through Decoded, which replaces entities and folds blanks, and Bounded, which
 * limits the length.
 */
#include "backup/http/THttpPage.h"

#include <array>
#include <string_view>

#include "common/TText.h"

namespace {

// One entity spelling and the single byte it becomes.
struct TEntity {
    std::string_view Text;
    char Byte;
};

// Only these seven are decoded; any other entity stays as literal text. A non-breaking space
// becomes a plain space, so it folds together with other blanks.
constexpr std::array<TEntity, 7> cEntities = {{{"&amp;", '&'},
                                               {"&lt;", '<'},
                                               {"&gt;", '>'},
                                               {"&quot;", '"'},
                                               {"&#39;", '\''},
                                               {"&apos;", '\''},
                                               {"&nbsp;", ' '}}};

std::string Decoded(std::string_view raw) {
    std::string out;
    bool blank = true;  // drops leading blanks and folds runs of them
    for (size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        for (const TEntity& entity : cEntities) {
            // substr clamps at the end of raw, so a partial entity at the very end does not match
            // and is copied as it is.
            if (raw.substr(i, entity.Text.size()) == entity.Text) {
                c = entity.Byte;
                // Minus one, because the loop's ++i steps past the entity's last byte.
                i += entity.Text.size() - 1;
                break;
            }
        }
        const auto byte = static_cast<unsigned char>(c);
        // Control bytes, DEL and spaces all fold into one blank, while bytes of 0x80 and above
        // pass through, so UTF-8 survives. Example: "\n  A\t\tB " becomes "A B".
        if (byte < 0x20 || byte == 0x7F || c == ' ') {
            if (!blank) {
                out += ' ';
            }
            blank = true;
            continue;
        }
        out += c;
        blank = false;
    }
    // A trailing blank can remain after the loop; blank starting as true already prevents a
    // leading one.
    while (!out.empty() && out.back() == ' ') {
        out.pop_back();
    }
    return out;
}

// Cut at a lead byte, never inside a UTF-8 sequence.
std::string Bounded(std::string text) {
    if (text.size() <= THttpPage::cMaxTitle) {
        return text;
    }
    size_t cut = THttpPage::cMaxTitle;
    // Steps back over continuation bytes (10xxxxxx) until text[cut], the first byte dropped, is a
    // lead byte. Example: with a two-byte character at 119–120, the cut moves to 119. The appended
    // ellipsis makes the result longer than cMaxTitle.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return text.substr(0, cut) + "…";
}

}  // namespace

bool THttpPage::IsHtml(const std::string& body) {
    const std::string lower = TText::LowerAscii(body);
    for (const char* mark : {"<html", "<!doctype html", "<head", "<title", "<body"}) {
        if (lower.find(mark) != std::string::npos) {
            return true;
        }
    }
    return false;
}

std::string THttpPage::Title(const std::string& body) {
    const std::string lower = TText::LowerAscii(body);
    // Searching for "<title" without the '>' lets the tag carry attributes; the first '>' after it
    // ends the opening tag.
    const size_t open = lower.find("<title");
    if (open == std::string::npos) {
        return "";
    }
    const size_t start = lower.find('>', open);
    if (start == std::string::npos) {
        return "";
    }
    // A title cut off with the body is not shown: its end is unknown.
    const size_t end = lower.find("</title", start);
    if (end == std::string::npos) {
        return "";
    }
    // The text strictly between that '>' and "</title".
    return Bounded(Decoded(std::string_view(body).substr(start + 1, end - start - 1)));
}
