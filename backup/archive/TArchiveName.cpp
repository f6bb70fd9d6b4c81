/*
 * Builds and reads back the names of a run's files: "<user>-<stamp><extension>", optionally with
 * "-<n>" before the extension. Reading cuts the regional short date pattern into pieces and
 * appends the fixed time pieces. TStampReader then matches a stamp against those pieces,
 * backtracking over every way a field can be read. A reading counts only when its time is a real
 * one and TTextFormat::ArchiveStamp formats it back to the very same text, so StampTime accepts
 * exactly the stamps that formatting produces.
 */
#include "backup/archive/TArchiveName.h"

#include <string_view>
#include <vector>

#include "settings/TTextFormat.h"

namespace {

// One piece of the date pattern: a run of a field letter, or text copied as it is.
struct TPiece {
    char Letter = 0;  // 'd', 'm', 'y'; 0 for text
    size_t Count = 0;
    std::string Text;
};

// ASCII letters only; any other byte, including the bytes of multibyte characters, passes
// unchanged.
char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// The stamp writes "_" for every "." of the date, names included.
std::string Underscored(std::string text) {
    for (char& c : text) {
        if (c == '.') {
            c = '_';
        }
    }
    return text;
}

// The date pattern cut into pieces the way TTextFormat::FormatDate reads it.
std::vector<TPiece> Pieces(const std::string& p) {
    std::vector<TPiece> pieces;
    size_t i = 0;
    while (i < p.size()) {
        // Field letters match in either case, and a run of one letter is one piece, so "ddMM"
        // gives a day of count 2 and then a month of count 2; every other character becomes text.
        const char letter = Lower(p[i]);
        if (letter == 'd' || letter == 'm' || letter == 'y') {
            size_t j = i;
            while (j < p.size() && Lower(p[j]) == letter) {
                ++j;
            }
            pieces.push_back({letter, j - i, {}});
            i = j;
        } else if (p[i] == '/') {
            // '/' is the date separator, and the stamp shows it as "_".
            pieces.push_back({0, 0, "_"});
            ++i;
        } else if (p[i] == '\'' || p[i] == '"') {
            // A quoted run is copied without its quotes. With no closing quote it runs to the end
            // of the pattern, and i then passes p.size(), which ends the loop.
            const size_t close = p.find(p[i], i + 1);
            const size_t end = close == std::string::npos ? p.size() : close;
            pieces.push_back({0, 0, Underscored(p.substr(i + 1, end - i - 1))});
            i = end + 1;
        } else {
            pieces.push_back({0, 0, Underscored(std::string(1, p[i]))});
            ++i;
        }
    }
    // The time follows the date: "-", hour, "_", minutes, "_", seconds.
    pieces.push_back({0, 0, "-"});
    // The hour has count 0 because Match reads it with or without a leading zero, as the settings
    // say; minutes and seconds always take two digits.
    pieces.push_back({'h', 0, {}});
    pieces.push_back({0, 0, "_"});
    pieces.push_back({'n', 2, {}});
    pieces.push_back({0, 0, "_"});
    pieces.push_back({'s', 2, {}});
    return pieces;
}

// Formatting does not check its fields: a day 31 of February would read back unchanged.
bool IsRealTime(const TLocalTime& t) {
    // Index 1 holds 29 so that February can allow 29 days; the return line narrows it to 28
    // outside leap years.
    static constexpr int cDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (t.Month < 1 || t.Month > 12 || t.Day < 1 || t.Hour > 23 || t.Minute > 59 || t.Second > 59) {
        return false;
    }
    // Gregorian rule: years divisible by 4, except centuries that are not divisible by 400.
    const bool leap = (t.Year % 4 == 0 && t.Year % 100 != 0) || t.Year % 400 == 0;
    return t.Day <= (t.Month == 2 && !leap ? 28 : cDays[t.Month - 1]);
}

// Reads the stamp against the pieces, trying every way a field can be read, and accepts a
// reading only when formatting it again gives the very same stamp.
class TStampReader {
  public:
    TStampReader(std::string_view stamp, const TRegionalSettings& rs)
        : FStamp(stamp), FRs(rs), FPieces(Pieces(rs.ShortDatePattern)) {}

    std::optional<TLocalTime> Read() {
        // After a successful Match the fields of the accepted reading are still set in FTime,
        // because nothing overwrites them on the way back out of the recursion.
        if (Match(0, 0)) {
            return FTime;
        }
        return std::nullopt;
    }

  private:
    // Matches the pieces from `piece` on against FStamp from `at`, writing each field into FTime
    // before recursing. A false return makes the caller try its next alternative, which overwrites
    // that field. Success needs the whole stamp consumed.
    bool Match(size_t piece, size_t at) {
        if (piece == FPieces.size()) {
            return at == FStamp.size() && IsRealTime(FTime) &&
                   TTextFormat::ArchiveStamp(FRs, FTime) == FStamp;
        }
        const TPiece& p = FPieces[piece];
        if (p.Letter == 0) {
            return FStamp.compare(at, p.Text.size(), p.Text) == 0 &&
                   Match(piece + 1, at + p.Text.size());
        }
        if (p.Letter == 'h') {
            // With a leading zero the hour takes exactly two digits. Without one, two digits are
            // tried before one: "10_..." first reads 10, and if that later fails it reads 1,
            // leaving "0_..." for the text piece "_", which rejects it.
            return FRs.LeadingZeroInHours
                       ? Number(piece, at, 2, FTime.Hour)
                       : Number(piece, at, 2, FTime.Hour) || Number(piece, at, 1, FTime.Hour);
        }
        if (p.Letter == 'n' || p.Letter == 's') {
            return Number(piece, at, 2, p.Letter == 'n' ? FTime.Minute : FTime.Second);
        }
        if (p.Letter == 'y') {
            // Three or more letters read four digits as they stand. One or two letters read two
            // digits d as the year 2000 + d.
            if (p.Count > 2) {
                return Number(piece, at, 4, FTime.Year);
            }
            return Number(piece, at, 2, FTime.Year, 2000);
        }
        int& field = p.Letter == 'd' ? FTime.Day : FTime.Month;
        // One letter tries two digits first, then one, so "12" may read as 12 or as 1 followed by
        // "2".
        if (p.Count == 1) {
            return Number(piece, at, 2, field) || Number(piece, at, 1, field);
        }
        if (p.Count == 2) {
            return Number(piece, at, 2, field);
        }
        // Three letters choose the short names and more letters the long ones. Each name is
        // compared as the stamp shows it, with dots turned to underscores. An empty name is
        // skipped because it would match without consuming anything.
        if (p.Letter == 'd') {
            // A weekday name says nothing of the date; the check after formatting does.
            const auto& names = p.Count == 3 ? FRs.ShortDayNames : FRs.LongDayNames;
            for (const std::string& name : names) {
                const std::string shown = Underscored(name);
                if (!shown.empty() && FStamp.compare(at, shown.size(), shown) == 0 &&
                    Match(piece + 1, at + shown.size())) {
                    return true;
                }
            }
            return false;
        }
        const auto& names = p.Count == 3 ? FRs.ShortMonthNames : FRs.LongMonthNames;
        for (size_t m = 0; m < names.size(); ++m) {
            const std::string shown = Underscored(names[m]);
            // The month is set before the compare so that the deeper Match and the final re-format
            // see it; it is the name's index plus one.
            FTime.Month = static_cast<int>(m) + 1;
            if (!shown.empty() && FStamp.compare(at, shown.size(), shown) == 0 &&
                Match(piece + 1, at + shown.size())) {
                return true;
            }
        }
        return false;
    }

    // `digits` decimal digits at `at` into field (plus base), then the rest.
    bool Number(size_t piece, size_t at, size_t digits, int& field, int base = 0) {
        // A stamp too short for the digits fails at once.
        if (at + digits > FStamp.size()) {
            return false;
        }
        int value = 0;
        for (size_t i = at; i < at + digits; ++i) {
            if (FStamp[i] < '0' || FStamp[i] > '9') {
                return false;
            }
            value = value * 10 + (FStamp[i] - '0');
        }
        // base is nonzero only for two-digit years.
        field = base + value;
        return Match(piece + 1, at + digits);
    }

    // FStamp and FRs refer to the caller's data, which must outlive the reader.
    std::string_view FStamp;
    const TRegionalSettings& FRs;
    std::vector<TPiece> FPieces;
    TLocalTime FTime;
};

}  // namespace

std::string TArchiveName::FileName(const std::string& user, const std::string& stamp,
                                   const std::string& extension) {
    return user + "-" + stamp + extension;
}

std::string TArchiveName::Numbered(const std::string& path, int number) {
    // The number goes before the last dot of the last path component: "dir/u-S.zip" with 3 gives
    // "dir/u-S-3.zip". With a dot only in a folder, as in "d.x/u", or with no dot at all, the
    // number goes at the end: "d.x/u-3".
    if (number <= 1) {
        return path;
    }
    const std::size_t slash = path.find_last_of("/\\");
    const std::size_t dot = path.find_last_of('.');
    const std::size_t at =
        dot == std::string::npos || (slash != std::string::npos && dot < slash) ? path.size() : dot;
    return path.substr(0, at) + "-" + std::to_string(number) + path.substr(at);
}

std::optional<TLocalTime> TArchiveName::StampTime(const std::string& fileName,
                                                  const std::string& user,
                                                  const std::string& extension,
                                                  const TRegionalSettings& rs) {
    const std::string prefix = user + "-";
    // The stamp between the prefix and the extension must be non-empty, hence "<=". An empty user
    // never matches.
    if (user.empty() || fileName.size() <= prefix.size() + extension.size() ||
        fileName.compare(0, prefix.size(), prefix) != 0 ||
        fileName.compare(fileName.size() - extension.size(), extension.size(), extension) != 0) {
        return std::nullopt;
    }
    const std::string_view stamp = std::string_view(fileName).substr(
        prefix.size(), fileName.size() - prefix.size() - extension.size());
    // The unnumbered reading goes first because the stamp itself holds a "-" between date and
    // time, so the last dash of a plain name is not a number's.
    if (auto time = TStampReader(stamp, rs).Read()) {
        return time;
    }
    // A numbered name: "-2" and up after the stamp.
    const std::size_t dash = stamp.find_last_of('-');
    // Accepted numbers have one to five digits, no leading zero, and are not 1, since Numbered
    // gives number 1 no suffix. So "-2" and "-12" pass, while "-02", "-1" and "-123456" do not.
    if (dash == std::string_view::npos || dash + 1 == stamp.size() || stamp[dash + 1] == '0' ||
        stamp.find_first_not_of("0123456789", dash + 1) != std::string_view::npos ||
        stamp.size() - dash > 6 || stamp.substr(dash + 1) == "1") {
        return std::nullopt;
    }
    return TStampReader(stamp.substr(0, dash), rs).Read();
}
