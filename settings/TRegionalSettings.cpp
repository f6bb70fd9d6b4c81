#include "settings/TRegionalSettings.h"

#include <QLocale>
#include <QString>

namespace {

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsDateField(char c) {
    return c == 'd' || c == 'M' || c == 'y';
}

// Letters and quote marks would be read as fields or quotes: they go inside quotes of
// the kind they do not contain.
void AppendQuoted(std::string& out, const std::string& text) {
    if (text.find('\'') == std::string::npos) {
        out += '\'' + text + '\'';
    } else if (text.find('"') == std::string::npos) {
        out += '"' + text + '"';
    } else {
        for (char c : text) {
            AppendQuoted(out, std::string(1, c));
        }
    }
}

// Appends Qt's literal text so that the pattern language copies it unchanged. A "/" stays
// the separator placeholder: the date separator is taken from the same pattern.
void AppendLiteral(std::string& out, const std::string& text) {
    std::string run;
    for (char c : text) {
        if (IsAsciiLetter(c) || c == '\'' || c == '"') {
            run += c;
            continue;
        }
        if (!run.empty()) {
            AppendQuoted(out, run);
            run.clear();
        }
        out += c;
    }
    if (!run.empty()) {
        AppendQuoted(out, run);
    }
}

// The literal characters between the first field run of kind `first` and the next
// field run, with Qt's quotes removed. Empty when the pattern has no such text.
std::string TextAfterField(const std::string& pattern, const std::string& firstKinds) {
    const std::size_t start = pattern.find_first_of(firstKinds);
    if (start == std::string::npos) {
        return {};
    }
    std::size_t i = start;
    while (i < pattern.size() && pattern[i] == pattern[start]) {
        ++i;
    }
    std::string text;
    bool quoted = false;
    for (; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '\'') {
            quoted = !quoted;
        } else if (!quoted && IsAsciiLetter(c)) {
            break;
        } else {
            text += c;
        }
    }
    return text;
}

std::string Trimmed(const std::string& s) {
    const std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) {
        return {};
    }
    const std::size_t e = s.find_last_not_of(' ');
    return s.substr(b, e - b + 1);
}

}  // namespace

std::string TRegionalSettings::ConvertQtDatePattern(const std::string& qtPattern) {
    std::string out;
    std::string literal;
    std::size_t i = 0;
    while (i < qtPattern.size()) {
        const char c = qtPattern[i];
        if (c == '\'') {
            // Quoted text; two quote marks in a row stand for one quote mark.
            std::size_t j = i + 1;
            if (j < qtPattern.size() && qtPattern[j] == '\'') {
                literal += '\'';
                i = j + 1;
                continue;
            }
            while (j < qtPattern.size()) {
                if (qtPattern[j] == '\'') {
                    if (j + 1 < qtPattern.size() && qtPattern[j + 1] == '\'') {
                        literal += '\'';
                        j += 2;
                        continue;
                    }
                    break;
                }
                literal += qtPattern[j++];
            }
            i = j + 1;
        } else if (IsDateField(c)) {
            std::size_t j = i;
            while (j < qtPattern.size() && qtPattern[j] == c) {
                ++j;
            }
            AppendLiteral(out, literal);
            literal.clear();
            out.append(qtPattern, i, j - i);
            i = j;
        } else {
            literal += c;
            ++i;
        }
    }
    AppendLiteral(out, literal);
    return out;
}

TRegionalSettings TRegionalSettings::FromLocale(const QLocale& locale) {
    TRegionalSettings rs;
    const std::string datePattern = locale.dateFormat(QLocale::ShortFormat).toStdString();
    const std::string timePattern = locale.timeFormat(QLocale::ShortFormat).toStdString();
    rs.ShortDatePattern = ConvertQtDatePattern(datePattern);

    const std::string dateSeparator = Trimmed(TextAfterField(datePattern, "dMy"));
    rs.DateSeparator = dateSeparator.empty() ? "." : dateSeparator;
    const std::string timeSeparator = Trimmed(TextAfterField(timePattern, "hH"));
    rs.TimeSeparator = timeSeparator.empty() ? ":" : timeSeparator;
    const std::size_t hour = timePattern.find_first_of("hH");
    rs.LeadingZeroInHours = hour != std::string::npos && hour + 1 < timePattern.size() &&
                            timePattern[hour + 1] == timePattern[hour];
    rs.DecimalSeparator = locale.decimalPoint().toStdString();

    for (int m = 1; m <= 12; ++m) {
        rs.ShortMonthNames[m - 1] = locale.monthName(m, QLocale::ShortFormat).toStdString();
        rs.LongMonthNames[m - 1] = locale.monthName(m, QLocale::LongFormat).toStdString();
    }
    for (int d = 0; d < 7; ++d) {
        const int qtDay = d == 0 ? 7 : d;  // Qt counts Monday = 1 ... Sunday = 7
        rs.ShortDayNames[d] = locale.dayName(qtDay, QLocale::ShortFormat).toStdString();
        rs.LongDayNames[d] = locale.dayName(qtDay, QLocale::LongFormat).toStdString();
    }
    return rs;
}

TRegionalSettings TRegionalSettings::FromSystem() {
    return FromLocale(QLocale::system());
}
