/*
 * Turns a TLocalTime and TRegionalSettings into text. FormatDate walks the short date pattern
 * token by token. LogStamp and ArchiveStamp build on FormatDate and TimeText, with ArchiveStamp
 * working on a copy of the settings that has its own separators. SpeedText formats a rate without
 * depending on the process locale.
 */
#include "settings/TTextFormat.h"

#include <charconv>
#include <cstdio>

namespace {

// ASCII-only lowercasing, so pattern letters match in either case; every other byte passes through
// unchanged.
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string TwoDigits(int value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", value);
    return buf;
}

std::string FourDigits(int value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d", value);
    return buf;
}

// Number, short name or full name, chosen by the length of the letter run.
std::string Field(int count, int value, const std::string& shortName, const std::string& longName) {
    // One letter gives the bare number (7), two a zero-padded one (07), three the short name and
    // four or more the long name.
    switch (count) {
        case 1:
            return std::to_string(value);
        case 2:
            return TwoDigits(value);
        case 3:
            return shortName;
        default:
            return longName;
    }
}

std::string TimeText(const TRegionalSettings& rs, const TLocalTime& t,
                     const std::string& separator) {
    // Minutes and seconds are always two digits; only the hour depends on the setting, giving
    // 8:05:09 or 08:05:09.
    std::string text = rs.LeadingZeroInHours ? TwoDigits(t.Hour) : std::to_string(t.Hour);
    text.append(separator).append(TwoDigits(t.Minute));
    text.append(separator).append(TwoDigits(t.Second));
    return text;
}

}  // namespace

std::string TTextFormat::FormatDate(const TRegionalSettings& rs, const TLocalTime& t) {
    const std::string& p = rs.ShortDatePattern;
    std::string out;
    std::size_t i = 0;
    while (i < p.size()) {
        const char c = p[i];
        const char letter = Lower(c);
        if (letter == 'd' || letter == 'm' || letter == 'y') {
            std::size_t j = i;
            // A run of the same letter in any mix of cases forms one field, so "dd" and "DD" both
            // give a two-digit day.
            while (j < p.size() && Lower(p[j]) == letter) {
                ++j;
            }
            const int count = static_cast<int>(j - i);
            if (letter == 'd') {
                const int wd = t.DayOfWeek();
                out += Field(count, t.Day, rs.ShortDayNames[wd], rs.LongDayNames[wd]);
            } else if (letter == 'm') {
                // Maps months 1..12 to name indexes 0..11.
                const int m = (t.Month - 1) % 12;
                out += Field(count, t.Month, rs.ShortMonthNames[m], rs.LongMonthNames[m]);
            } else {
                // Up to two letters give the last two digits (2024 gives 24); three or more give
                // the four-digit year.
                out += count <= 2 ? TwoDigits(t.Year % 100) : FourDigits(t.Year);
            }
            i = j;
        } else if (c == '/') {
            out += rs.DateSeparator;
            ++i;
        } else if (c == '\'' || c == '"') {
            // Text between matching quotes is copied without interpretation. An unclosed quote
            // copies the rest of the pattern, and i then lands past the end, which stops the loop.
            const std::size_t close = p.find(c, i + 1);
            const std::size_t end = close == std::string::npos ? p.size() : close;
            out.append(p, i + 1, end - i - 1);
            i = end + 1;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

std::string TTextFormat::LogStamp(const TRegionalSettings& rs, const TLocalTime& t) {
    std::string stamp = FormatDate(rs, t);
    // Exactly 00:00:00 leaves the time out, so a stamp taken at midnight is the date alone.
    if (t.Hour != 0 || t.Minute != 0 || t.Second != 0) {
        stamp.append(" ").append(TimeText(rs, t, rs.TimeSeparator));
    }
    return stamp;
}

std::string TTextFormat::ArchiveStamp(const TRegionalSettings& rs, const TLocalTime& t) {
    // A private copy: the log keeps the user's own separators.
    TRegionalSettings own = rs;
    // Setting both separators to '_' reaches FormatDate through "/" and TimeText through its
    // separator argument.
    own.DateSeparator = std::string(1, '_');
    own.TimeSeparator = std::string(1, '_');
    std::string date = FormatDate(own, t);
    // Dots written literally in the pattern, as in "d.M.yyyy", become '_' too, so the date reads
    // "2_7_2024" rather than "2.7.2024".
    for (char& c : date) {
        if (c == '.') {
            c = '_';
        }
    }
    return date.append("-").append(TimeText(own, t, own.TimeSeparator));
}

std::string TTextFormat::SpeedText(const TRegionalSettings& rs, double kibPerSecond) {
    // to_chars ignores the C locale, which Qt sets from the environment.
    char buf[400];  // room for the largest double in fixed notation
    const auto res =
        std::to_chars(buf, buf + sizeof buf, kibPerSecond, std::chars_format::fixed, 2);
    std::string number(buf, res.ptr);
    // to_chars always writes '.' as the decimal point, so it is swapped for the regional
    // separator: 1.5 becomes "1.50", then "1,50 KB/s" with ",".
    const std::size_t point = number.find('.');
    if (point != std::string::npos) {
        number.replace(point, 1, rs.DecimalSeparator);
    }
    return number.append(" KB/s");
}
