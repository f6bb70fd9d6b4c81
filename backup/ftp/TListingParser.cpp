/*
 * Turns a listing's text into entries with name, kind, size, mode and time. Parse cuts the text
 * into lines, runs each of three line parsers (MLSD facts, Unix "ls -l" style, DOS style) over
 * every line, and keeps the result of whichever parser accepts the most lines. Times become UTC
 * seconds since 1970, with a precision that records whether the listing gave the second, the
 * minute or only the day. A Unix link line is split into name and target, and the size field picks
 * among several " -> ". LinkNames gives the possible names of a line that could not be split.
 */
#include "backup/ftp/TListingParser.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <ctime>

#include "common/TText.h"

namespace {

using TLineParser = bool (*)(std::string_view, TListingEntry&);

// Order decides ties: Parse replaces its best result only on a strictly larger count, so MLSD
// beats the Unix parser and the Unix parser beats DOS when they accept equally many lines.
constexpr std::array<TLineParser, 3> cParsers = {
    &TListingParser::ParseMlsdLine,
    &TListingParser::ParseUnixLine,
    &TListingParser::ParseDosLine,
};

std::string Lower(std::string_view s) {
    return TText::LowerAscii(s);
}

// Empty text is not digits, so an empty field never passes as a number; each byte goes to isdigit
// as unsigned char, because a negative char value is undefined for it.
bool IsDigits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

// A size field's bytes; -1 when they are no number that fits.
int64_t SizeOf(std::string_view s) {
    // A sign such as "-5", trailing text such as "12k", or a value beyond int64_t all give -1.
    int64_t size = -1;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), size);
    return error == std::errc() && end == s.data() + s.size() && size >= 0 ? size : -1;
}

// A listing is cut into lines at every CR and at every LF.
std::vector<std::string_view> Lines(std::string_view listing) {
    // Empty pieces are skipped, so "a\r\nb" gives "a" and "b"; a last line with no line end is
    // still kept because the loop also stops at i == size.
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
    // End is the offset one past the field's last character, used by callers to find where the
    // untouched rest of the line begins.
    std::string_view Text;
    size_t End;
};

// Only blanks separate fields, not tabs; after maxFields fields the rest of the line is left
// unsplit, so a name with blanks stays whole.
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

// 1 to 12; 0 when s names no month.
int MonthOf(std::string_view s) {
    static constexpr std::array<std::string_view, 12> cMonths = {
        "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    // Compared in lowercase, so "Jan", "JAN" and "jan" all give 1.
    const std::string lower = Lower(s);
    const auto it = std::find(cMonths.begin(), cMonths.end(), lower);
    return it == cMonths.end() ? 0 : static_cast<int>(it - cMonths.begin()) + 1;
}

bool IsMonth(std::string_view s) {
    return MonthOf(s) != 0;
}

// The digits of s as a number; -1 when s is not all digits or too long to be a date field.
int NumberOf(std::string_view s) {
    // At most four digits, so the value fits an int and from_chars cannot fail; its result is
    // therefore not inspected.
    if (!IsDigits(s) || s.size() > 4) {
        return -1;
    }
    int value = 0;
    std::from_chars(s.data(), s.data() + s.size(), value);
    return value;
}

// Seconds since 1970 of a UTC calendar moment; false when a field is out of its range (a
// 31st of February is not rolled over into March).
bool UtcSeconds(int year, int month, int day, int hour, int minute, int second, int64_t& out) {
    // Ranges are checked first because timegm would otherwise quietly normalise an out-of-range
    // field; a second of 60 is let through as a leap second.
    if (year < 1970 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 60) {
        return false;
    }
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // timegm reads tm as UTC and normalises it in place; the day or month then differs from the
    // input for a day the month lacks, e.g. 31 February comes back as 2 or 3 March.
    const std::time_t t = timegm(&tm);
    if (tm.tm_mday != day || tm.tm_mon != month - 1) {
        return false;
    }
    out = static_cast<int64_t>(t);
    return true;
}

// "12:00" into hour and minute.
bool ClockOf(std::string_view s, int& hour, int& minute) {
    const auto colon = s.find(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    hour = NumberOf(s.substr(0, colon));
    minute = NumberOf(s.substr(colon + 1));
    // The hour may have one to four digits but the minute must have exactly two: "7:05" passes,
    // "12:5" fails; range checks are left to UtcSeconds.
    return hour >= 0 && minute >= 0 && s.size() - colon - 1 == 2;
}

void SetTime(TListingEntry& entry, int64_t time, TTimePrecision precision) {
    entry.Time = time;
    entry.Precision = precision;
}

// MLSD's "modify" fact: "YYYYMMDDHHMMSS", perhaps with a fraction, always UTC.
void ReadMlsdTime(std::string_view value, TListingEntry& entry) {
    // The fraction from the first '.' on is dropped: "20240131120000.123" reads as 12:00:00 on 31
    // January 2024 at second precision; any other shape leaves the entry's time untouched.
    const std::string_view whole = value.substr(0, value.find('.'));
    if (whole.size() != 14 || !IsDigits(whole)) {
        return;
    }
    auto at = [&](size_t pos, size_t len) { return NumberOf(whole.substr(pos, len)); };
    int64_t t = 0;
    if (UtcSeconds(at(0, 4), at(4, 2), at(6, 2), at(8, 2), at(10, 2), at(12, 2), t)) {
        SetTime(entry, t, TTimePrecision::Second);
    }
}

// "2024-01-31" "12:00" of ls --time-style=long-iso.
void ReadIsoTime(std::string_view date, std::string_view clock, TListingEntry& entry) {
    int hour = 0;
    int minute = 0;
    int64_t t = 0;
    // Offsets 0, 5 and 8 of "YYYY-MM-DD"; the caller has already checked that shape with
    // IsIsoDate.
    if (ClockOf(clock, hour, minute) &&
        UtcSeconds(NumberOf(date.substr(0, 4)), NumberOf(date.substr(5, 2)),
                   NumberOf(date.substr(8, 2)), hour, minute, 0, t)) {
        SetTime(entry, t, TTimePrecision::Minute);
    }
}

// "12-17-26" or "12-17-2026" and "01:02AM" of a DOS listing.
void ReadDosTime(std::string_view date, std::string_view clock, TListingEntry& entry) {
    // The year starts at offset 6: "12-17-26" gives 26, read as 2026, while 70 to 99 become 19xx;
    // a four-digit year is used as it stands.
    int year = NumberOf(date.substr(6));
    if (date.size() == 8) {
        year += year < 70 ? 2000 : 1900;
    }
    int hour = 0;
    int minute = 0;
    std::string lower = Lower(clock);
    const bool pm = lower.ends_with("pm");
    const bool am = lower.ends_with("am");
    if (am || pm) {
        lower.resize(lower.size() - 2);
    }
    // With an AM or PM suffix the hour must be 1 to 12; without one, UtcSeconds enforces 0 to 23.
    if (!ClockOf(lower, hour, minute) || ((am || pm) && (hour < 1 || hour > 12))) {
        return;
    }
    if (am || pm) {
        // 12 AM becomes 0 and 12 PM stays 12: "12:30AM" gives 0:30, "01:02PM" gives 13:02.
        hour = hour % 12 + (pm ? 12 : 0);
    }
    int64_t t = 0;
    if (UtcSeconds(year, NumberOf(date.substr(0, 2)), NumberOf(date.substr(3, 2)), hour, minute, 0,
                   t)) {
        SetTime(entry, t, TTimePrecision::Minute);
    }
}

// Without a colon, only a four-digit year passes; with one, both sides must be non-empty digits,
// and widths are left to ClockOf.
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

// The bits of "rwxr-s--T": s/t stand for x with the set-id or sticky bit, S/T for the bit
// alone.
int ModeOf(std::string_view field) {
    // Character 0, the type letter, is skipped; characters 1 to 9 give bits 0400 down to 01, and
    // the execute slots (i = 2, 5, 8) also carry 04000, 02000 and 01000. Example: "-rwxr-s--T"
    // gives 0750 | 02000 | 01000 = 03750. 'l' and 'L', which IsPermissionField accepts, set
    // nothing.
    int mode = 0;
    for (int i = 0; i < 9; ++i) {
        const char c = field[static_cast<size_t>(i) + 1];
        const int bit = 1 << (8 - i);
        const int special = i == 2 ? 04000 : i == 5 ? 02000 : i == 8 ? 01000 : 0;
        if (c == 'r' || c == 'w' || c == 'x') {
            mode |= bit;
        } else if ((c == 's' || c == 't') && special != 0) {
            mode |= bit | special;
        } else if ((c == 'S' || c == 'T') && special != 0) {
            mode |= special;
        }
    }
    return mode;
}

// MLSD's "UNIX.mode=0640": octal, at most four digits.
int OctalMode(std::string_view text) {
    int mode = -1;
    // Base 8, so a digit 8 or 9 stops the parse short and the end check gives -1; "0640" gives
    // 0640, and "10000" is rejected as above 07777.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), mode, 8);
    return error == std::errc() && end == text.data() + text.size() && mode >= 0 && mode <= 07777
               ? mode
               : -1;
}

std::vector<size_t> Arrows(std::string_view text) {
    std::vector<size_t> arrows;
    // The search resumes one past each hit, so overlapping arrows are all found: " -> -> " yields
    // offsets 0 and 3.
    for (size_t at = text.find(" -> "); at != std::string_view::npos;
         at = text.find(" -> ", at + 1)) {
        arrows.push_back(at);
    }
    return arrows;
}

// A link line's "name -> target" (entry.Size holds the line's size). Where " -> " occurs
// more than once, the size tells which one parts them: a link's own size is the length of
// its target. Where it fits none, nothing is guessed: the whole text is named as doubtful.
void SplitLink(std::string_view& name, TListingEntry& entry) {
    // The caller has set entry.Size from the size field. Example: "a -> b -> cd" with size 2 has
    // arrows at 1 and 6; 12 - 6 - 4 = 2 fits, giving name "a -> b" and target "cd".
    const std::vector<size_t> arrows = Arrows(name);
    if (arrows.empty()) {
        return;
    }
    // A single arrow is used without consulting the size.
    size_t arrow = arrows.front();
    if (arrows.size() > 1) {
        const auto fits = std::find_if(arrows.begin(), arrows.end(), [&](size_t at) {
            return static_cast<int64_t>(name.size() - at - 4) == entry.Size;
        });
        if (fits == arrows.end()) {
            // The name stays the whole text and no target is set; the merge later tests each
            // prefix before an arrow against the MLSD names.
            entry.Doubt = TEntryDoubt::LinkSplit;
            return;
        }
        arrow = *fits;
    }
    entry.Target = std::string(name.substr(arrow + 4));
    name = name.substr(0, arrow);
}

bool IsPermissionField(std::string_view s) {
    if (s.size() < 10) {
        return false;
    }
    // Only characters 1 to 9 are checked; the type letter and anything after the tenth character
    // may be any character.
    return std::all_of(s.begin() + 1, s.begin() + 10, [](char c) {
        return std::string_view("rwxsStTlL-").find(c) != std::string_view::npos;
    });
}

}  // namespace

std::vector<TListingEntry> TListingParser::Parse(std::string_view listing) {
    const auto lines = Lines(listing);
    std::vector<TListingEntry> best;
    // Lines that a parser rejects are simply left out of its count; a listing that no parser
    // recognises yields an empty result.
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
    // A name that would be empty, as in "type=file; ", rejects the line.
    if (nameStart >= line.size()) {
        return false;
    }
    // The facts keep their closing ';' but not the blank, so each fact, the last one included,
    // must end in ';' or the line is rejected; a fact-less line gives empty facts.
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
        // A fact with no '=', an empty name, or a blank in its name rejects the whole line, so
        // another parser can claim it.
        if (eq == std::string_view::npos || eq == 0 ||
            fact.substr(0, eq).find(' ') != std::string_view::npos) {
            return false;
        }
        // Fact names match in any case; unknown facts are skipped, and a repeated fact overwrites
        // the earlier one.
        const std::string name = Lower(fact.substr(0, eq));
        if (name == "type") {
            // The type is kept as sent as well as lowercased, so a link target keeps its case
            // while the type is matched in lowercase; offsets found in the lowered copy are
            // applied to the original.
            typeAsSent = fact.substr(eq + 1);
            type = Lower(typeAsSent);
        } else if (name == "size") {
            entry.Size = SizeOf(fact.substr(eq + 1));
        } else if (name == "modify") {
            ReadMlsdTime(fact.substr(eq + 1), entry);
        } else if (name == "unix.mode") {
            entry.Mode = OctalMode(fact.substr(eq + 1));
        }
        pos = end + 1;
    }
    entry.Name = std::string(line.substr(nameStart));
    if (type == "dir") {
        entry.Kind = TEntryKind::Folder;
        return true;
    }
    // Any type other than dir, including a missing or unknown one, is taken as a file; cdir and
    // pdir, the folder itself and its parent, become Other.
    entry.Kind = TEntryKind::File;
    if (type == "cdir" || type == "pdir") {
        entry.Kind = TEntryKind::Other;
    } else if (type.starts_with("os.unix=")) {
        // "OS.unix=slink:/target" (Pure-FTPd leaves the target out), "OS.unix=symlink"
        // (ProFTPD), "OS.unix=chr-13/1", ...
        const size_t subEnd = type.find_first_of(":-", 8);
        // The subtype runs to the first ':' or '-', or to the end when there is neither:
        // "os.unix=chr-13/1" gives "chr", and "os.unix=slink:/t" gives "slink" with target "/t"
        // taken from the original text.
        const std::string sub = type.substr(8, subEnd - 8);
        if (sub == "slink" || sub == "symlink") {
            entry.Kind = TEntryKind::Link;
            if (subEnd != std::string::npos && type[subEnd] == ':') {
                entry.Target = std::string(typeAsSent.substr(subEnd + 1));
            }
        }
        // Any other subtype keeps the File kind already set.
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
    // At most nine fields: permissions, link count, owner, group, size, month, day, time or year,
    // and the start of the name.
    const auto fields = Fields(line, 9);
    if (fields.size() < 5 || !IsPermissionField(fields[0].Text)) {
        return false;
    }
    // Each m is tried as the date's first field, with a numeric field just before it as the size.
    // "-rw-r--r-- 1 owner 512 Jan 01 12:00 a", which has no group, matches at m = 4; with a group
    // it matches at m = 5. A numeric owner or group fails the month test and is passed over.
    for (size_t m = 2; m + 1 < fields.size(); ++m) {
        if (!IsDigits(fields[m - 1].Text)) {
            continue;
        }
        size_t dateEnd = 0;
        TListingEntry dated;
        if (m + 2 < fields.size() && IsMonth(fields[m].Text) && IsDigits(fields[m + 1].Text) &&
            IsTimeOrYear(fields[m + 2].Text)) {
            dateEnd = fields[m + 2].End;
            // The current time is passed in so that a date without a year can be placed relative
            // to today.
            UnixTime(fields[m].Text, fields[m + 1].Text, fields[m + 2].Text,
                     static_cast<int64_t>(std::time(nullptr)), dated);
        } else if (IsIsoDate(fields[m].Text) && IsTimeOrYear(fields[m + 1].Text)) {
            dateEnd = fields[m + 1].End;  // ls --time-style=long-iso
            ReadIsoTime(fields[m].Text, fields[m + 1].Text, dated);
        } else {
            continue;
        }
        // Exactly one blank after the date is skipped, so a name's own leading blanks survive:
        // "12:00  x" gives the name " x".
        const size_t nameStart = dateEnd + 1;
        if (nameStart >= line.size()) {
            return false;
        }
        std::string_view name = line.substr(nameStart);
        const char type = TText::LowerAscii(line[0]);
        // Set before SplitLink, which compares each arrow's target length with this size.
        entry.Size = SizeOf(fields[m - 1].Text);
        if (type == 'l') {
            SplitLink(name, entry);
        }
        // A link line whose name is all arrow names nothing that could be asked for.
        if (name.empty()) {
            return false;
        }
        entry.Mode = ModeOf(fields[0].Text);
        entry.Name = std::string(name);
        // The date was read into a scratch entry, so a failed match at one m leaves the entry's
        // time untouched; an unreadable date still accepts the line with that entry's default
        // time.
        SetTime(entry, dated.Time, dated.Precision);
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
    // Only date, time and size are split off; the name is taken from the rest of the line, so it
    // keeps its inner blanks.
    const auto fields = Fields(line, 3);
    if (fields.size() < 3) {
        return false;
    }
    const std::string_view date = fields[0].Text;
    // Two-digit month and day with dashes at offsets 2 and 5, then a two- or four-digit year;
    // "12-17-2026" passes as well.
    if (date.size() < 8 || date[2] != '-' || date[5] != '-' || !IsDigits(date.substr(0, 2)) ||
        !IsDigits(date.substr(3, 2)) || !IsDigits(date.substr(6))) {
        return false;
    }
    std::string time = Lower(fields[1].Text);
    // The suffix is removed here only to check the shape; ReadDosTime reads the original field
    // again.
    if (time.size() > 2 && (time.ends_with("am") || time.ends_with("pm"))) {
        time.resize(time.size() - 2);
    }
    // A colon is required because IsTimeOrYear on its own would also accept a four-digit year.
    if (!IsTimeOrYear(time) || time.find(':') == std::string::npos) {
        return false;
    }
    const std::string_view size = fields[2].Text;
    const bool folder = Lower(size) == "<dir>";
    if (!folder && !IsDigits(size)) {
        return false;
    }
    size_t nameStart = fields[2].End;
    // All blanks before the name are skipped, unlike in the Unix parser, because the size column
    // is padded to a width.
    while (nameStart < line.size() && line[nameStart] == ' ') {
        ++nameStart;
    }
    if (nameStart >= line.size()) {
        return false;
    }
    entry.Name = std::string(line.substr(nameStart));
    entry.Kind = folder ? TEntryKind::Folder : TEntryKind::File;
    // Folders get size -1, as does a size too large for int64_t.
    entry.Size = folder ? -1 : SizeOf(size);
    // An unreadable date or time still keeps the line, with the entry's default time.
    ReadDosTime(date, fields[1].Text, entry);
    return true;
}

bool TListingParser::UnixTime(std::string_view month, std::string_view day,
                              std::string_view timeOrYear, int64_t now, TListingEntry& entry) {
    const int m = MonthOf(month);
    const int d = NumberOf(day);
    int64_t t = 0;
    if (timeOrYear.find(':') == std::string_view::npos) {
        // A year in place of the clock gives midnight UTC of that day at day precision.
        if (!UtcSeconds(NumberOf(timeOrYear), m, d, 0, 0, 0, t)) {
            return false;
        }
        SetTime(entry, t, TTimePrecision::Day);
        return true;
    }
    int hour = 0;
    int minute = 0;
    if (!ClockOf(timeOrYear, hour, minute)) {
        return false;
    }
    // A date up to one day ahead of now still counts as this year's. With now at 2025-01-01 00:00
    // UTC, "Dec 31 23:00" lies ahead in 2025 and becomes 2024-12-31, while "Jan 01 12:00" stays
    // 2025-01-01 12:00.
    constexpr int64_t cSlack = 24 * 60 * 60;
    const std::time_t nowT = static_cast<std::time_t>(now + cSlack);
    std::tm today{};
    gmtime_r(&nowT, &today);
    // This year's date, or last year's where this year's lies ahead; a 29th of February
    // goes back to the last leap year.
    for (int year = today.tm_year + 1900; year >= today.tm_year + 1900 - 8; --year) {
        if (UtcSeconds(year, m, d, hour, minute, 0, t) && t <= now + cSlack) {
            SetTime(entry, t, TTimePrecision::Minute);
            return true;
        }
    }
    return false;
}

bool TListingParser::MayOmitLinks(std::string_view mlsd) {
    // Lines without "; ", fact-less lines included, are skipped; true as soon as any line carries
    // a unix.owner, unix.ownername or unix.groupname fact.
    for (const std::string_view line : Lines(mlsd)) {
        const auto sep = line.find("; ");
        if (sep == std::string_view::npos) {
            continue;
        }
        const std::string facts = Lower(line.substr(0, sep + 1));
        for (std::string_view fact : {"unix.owner=", "unix.ownername=", "unix.groupname="}) {
            const auto at = facts.find(fact);
            // The match must start the facts or follow a ';', so a fact merely ending in one of
            // these names, like "x.unix.owner=", does not count.
            if (at != std::string::npos && (at == 0 || facts[at - 1] == ';')) {
                return true;
            }
        }
    }
    return false;
}

std::vector<std::string> TListingParser::LinkNames(std::string_view text) {
    std::vector<std::string> names;
    // "a -> b -> c" gives "a" and "a -> b"; text without an arrow gives no names.
    for (const size_t arrow : Arrows(text)) {
        names.emplace_back(text.substr(0, arrow));
    }
    return names;
}
