#include "backup/ftp/TListingParser.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>

#include "common/TText.h"

namespace {

using TLineParser = bool (*)(std::string_view, TListingEntry&);

constexpr std::array<TLineParser, 3> cParsers = {
    &TListingParser::ParseMlsdLine,
    &TListingParser::ParseUnixLine,
    &TListingParser::ParseDosLine,
};

std::string Lower(std::string_view s) {
    return TText::LowerAscii(s);
}

bool IsDigits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// A size field's bytes; -1 when they are no number that fits.
int64_t SizeOf(std::string_view s) {
    int64_t size = -1;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), size);
    return error == std::errc() && end == s.data() + s.size() && size >= 0 ? size : -1;
}

// A listing is cut into lines at every CR and at every LF.
std::vector<std::string_view> Lines(std::string_view listing) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i <= listing.size(); ++i) {
        if (i == listing.size() || listing[i] == '\r' || listing[i] == '\n') {
            if (i > start) {
                lines.push_back(listing.substr(start, i - start));
            }
            start = i + 1;
        }
    }
    return lines;
}

// Whitespace-separated fields with the offset just past each one.
struct TField {
    std::string_view Text;
    size_t End;
};

std::vector<TField> Fields(std::string_view line, size_t maxFields) {
    std::vector<TField> fields;
    size_t i = 0;
    while (fields.size() < maxFields) {
        while (i < line.size() && line[i] == ' ') {
            ++i;
        }
        if (i >= line.size()) {
            break;
        }
        const size_t start = i;
        while (i < line.size() && line[i] != ' ') {
            ++i;
        }
        fields.push_back({line.substr(start, i - start), i});
    }
    return fields;
}

bool IsMonth(std::string_view s) {
    static constexpr std::array<std::string_view, 12> cMonths = {
        "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    const std::string lower = Lower(s);
    return std::find(cMonths.begin(), cMonths.end(), lower) != cMonths.end();
}

bool IsTimeOrYear(std::string_view s) {
    const auto colon = s.find(':');
    if (colon == std::string_view::npos) {
        return s.size() == 4 && IsDigits(s);
    }
    return IsDigits(s.substr(0, colon)) && IsDigits(s.substr(colon + 1));
}

// "2024-01-31"
bool IsIsoDate(std::string_view s) {
    return s.size() == 10 && s[4] == '-' && s[7] == '-' && IsDigits(s.substr(0, 4)) &&
           IsDigits(s.substr(5, 2)) && IsDigits(s.substr(8, 2));
}

bool IsPermissionField(std::string_view s) {
    if (s.size() < 10) {
        return false;
    }
    return std::all_of(s.begin() + 1, s.begin() + 10, [](char c) {
        return std::string_view("rwxsStTlL-").find(c) != std::string_view::npos;
    });
}

}  // namespace

std::vector<TListingEntry> TListingParser::Parse(std::string_view listing) {
    const auto lines = Lines(listing);
    std::vector<TListingEntry> best;
    for (const TLineParser parser : cParsers) {
        std::vector<TListingEntry> entries;
        for (const auto line : lines) {
            TListingEntry entry;
            if (parser(line, entry)) {
                entries.push_back(std::move(entry));
            }
        }
        if (entries.size() > best.size()) {
            best = std::move(entries);
        }
    }
    return best;
}

// "fact=value;fact=value; name" — the name follows the first "; " and may itself hold
// blanks and ";". A line without facts starts with the blank.
bool TListingParser::ParseMlsdLine(std::string_view line, TListingEntry& entry) {
    size_t nameStart;
    if (!line.empty() && line.front() == ' ') {
        nameStart = 1;
    } else {
        const auto sep = line.find("; ");
        if (sep == std::string_view::npos) {
            return false;
        }
        nameStart = sep + 2;
    }
    if (nameStart >= line.size()) {
        return false;
    }
    const std::string_view facts = line.substr(0, nameStart - 1);
    std::string type;
    std::string_view typeAsSent;
    size_t pos = 0;
    while (pos < facts.size()) {
        auto end = facts.find(';', pos);
        if (end == std::string_view::npos) {
            return false;
        }
        const std::string_view fact = facts.substr(pos, end - pos);
        const auto eq = fact.find('=');
        if (eq == std::string_view::npos || eq == 0 ||
            fact.substr(0, eq).find(' ') != std::string_view::npos) {
            return false;
        }
        const std::string name = Lower(fact.substr(0, eq));
        if (name == "type") {
            typeAsSent = fact.substr(eq + 1);
            type = Lower(typeAsSent);
        } else if (name == "size") {
            entry.Size = SizeOf(fact.substr(eq + 1));
        }
        pos = end + 1;
    }
    entry.Name = std::string(line.substr(nameStart));
    if (type == "dir") {
        entry.Kind = TEntryKind::Folder;
        return true;
    }
    entry.Kind = TEntryKind::File;
    if (type == "cdir" || type == "pdir") {
        entry.Kind = TEntryKind::Other;
    } else if (type.starts_with("os.unix=")) {
        // "OS.unix=slink:/target" (Pure-FTPd leaves the target out), "OS.unix=symlink"
        // (ProFTPD), "OS.unix=chr-13/1", ...
        const size_t subEnd = type.find_first_of(":-", 8);
        const std::string sub = type.substr(8, subEnd - 8);
        if (sub == "slink" || sub == "symlink") {
            entry.Kind = TEntryKind::Link;
            if (subEnd != std::string::npos && type[subEnd] == ':') {
                entry.Target = std::string(typeAsSent.substr(subEnd + 1));
            }
        }
        for (std::string_view other : {"socket", "blk", "chr", "fifo"}) {
            if (sub == other) {
                entry.Kind = TEntryKind::Other;
            }
        }
    }
    return true;
}

// "drwxr-xr-x 2 owner group 4096 Jan 01 12:00 name"; the group may be missing and the date
// may read "2024-01-31 12:00". The name starts one blank after the time or year and keeps
// any further blanks; a link's " -> target" is cut off.
bool TListingParser::ParseUnixLine(std::string_view line, TListingEntry& entry) {
    const auto fields = Fields(line, 9);
    if (fields.size() < 5 || !IsPermissionField(fields[0].Text)) {
        return false;
    }
    for (size_t m = 2; m + 1 < fields.size(); ++m) {
        if (!IsDigits(fields[m - 1].Text)) {
            continue;
        }
        size_t dateEnd = 0;
        if (m + 2 < fields.size() && IsMonth(fields[m].Text) && IsDigits(fields[m + 1].Text) &&
            IsTimeOrYear(fields[m + 2].Text)) {
            dateEnd = fields[m + 2].End;
        } else if (IsIsoDate(fields[m].Text) && IsTimeOrYear(fields[m + 1].Text)) {
            dateEnd = fields[m + 1].End;  // ls --time-style=long-iso
        } else {
            continue;
        }
        const size_t nameStart = dateEnd + 1;
        if (nameStart >= line.size()) {
            return false;
        }
        std::string_view name = line.substr(nameStart);
        const char type = TText::LowerAscii(line[0]);
        if (type == 'l') {
            const auto arrow = name.find(" -> ");
            if (arrow != std::string_view::npos) {
                entry.Target = std::string(name.substr(arrow + 4));
                name = name.substr(0, arrow);
            }
        }
        // A link line whose name is all arrow names nothing that could be asked for.
        if (name.empty()) {
            return false;
        }
        entry.Name = std::string(name);
        entry.Size = SizeOf(fields[m - 1].Text);
        if (type == 'd') {
            entry.Kind = TEntryKind::Folder;
        } else if (type == 'l') {
            entry.Kind = TEntryKind::Link;
        } else if (std::string_view("bcps").find(type) != std::string_view::npos) {
            entry.Kind = TEntryKind::Other;
        } else {
            entry.Kind = TEntryKind::File;
        }
        return true;
    }
    return false;
}

// "12-17-26  01:02AM       <DIR>          name" or the size in place of "<DIR>".
bool TListingParser::ParseDosLine(std::string_view line, TListingEntry& entry) {
    const auto fields = Fields(line, 3);
    if (fields.size() < 3) {
        return false;
    }
    const std::string_view date = fields[0].Text;
    if (date.size() < 8 || date[2] != '-' || date[5] != '-' || !IsDigits(date.substr(0, 2)) ||
        !IsDigits(date.substr(3, 2)) || !IsDigits(date.substr(6))) {
        return false;
    }
    std::string time = Lower(fields[1].Text);
    if (time.size() > 2 && (time.ends_with("am") || time.ends_with("pm"))) {
        time.resize(time.size() - 2);
    }
    if (!IsTimeOrYear(time) || time.find(':') == std::string::npos) {
        return false;
    }
    const std::string_view size = fields[2].Text;
    const bool folder = Lower(size) == "<dir>";
    if (!folder && !IsDigits(size)) {
        return false;
    }
    size_t nameStart = fields[2].End;
    while (nameStart < line.size() && line[nameStart] == ' ') {
        ++nameStart;
    }
    if (nameStart >= line.size()) {
        return false;
    }
    entry.Name = std::string(line.substr(nameStart));
    entry.Kind = folder ? TEntryKind::Folder : TEntryKind::File;
    entry.Size = folder ? -1 : SizeOf(size);
    return true;
}
