/*
 * Checks TRegionalSettings::FromLocale against QLocale. Qt date patterns are converted to the
 * settings' own quoting, and separators, the hour's leading zero and the decimal separator are
 * read from the locale. TTextFormat::FormatDate with these settings must write short dates exactly
 * as QLocale does.
 */
#include "settings/TRegionalSettings.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QLocale>

#include "settings/TTextFormat.h"

namespace {

TEST(TRegionalSettings, ConvertsQtDatePatterns) {
    struct TCase {
        std::string Qt;
        std::string Expected;
    };
    // The letters d, M and y pass through unchanged. Quoted text that contains Qt's doubled
    // apostrophe is re-quoted with double quotes. A lone doubled apostrophe becomes "'", and a
    // literal double quote becomes '"'. Non-ASCII literals are kept as they are.
    const std::vector<TCase> table = {
        {"d.M.yyyy", "d.M.yyyy"},
        {"M/d/yy", "M/d/yy"},
        {"yyyy-MM-dd", "yyyy-MM-dd"},
        {"dd. MM. yy", "dd. MM. yy"},
        {"d 'de' MMMM", "d 'de' MMMM"},
        {"d 'd''x'", "d \"d'x\""},
        {"''d", "\"'\"d"},
        {"d\"M", "d'\"'M"},
        {"d h M", "d 'h' M"},  // a letter that is no date field stays literal
        {"yyyy年M月d日", "yyyy年M月d日"},
    };
    for (const auto& c : table) {
        EXPECT_EQ(TRegionalSettings::ConvertQtDatePattern(c.Qt), c.Expected) << c.Qt;
    }
}

TEST(TRegionalSettings, ReadsSeparatorsAndHourZeroFromTheLocale) {
    struct TCase {
        QLocale::Language Language;
        QLocale::Territory Territory;
        std::string DateSeparator;
        std::string TimeSeparator;
        bool LeadingZero;
        std::string Decimal;
    };
    // The leading zero in hours differs between locales with the same separators: en_US has none
    // and en_GB has one.
    const std::vector<TCase> table = {
        {QLocale::Czech, QLocale::CzechRepublic, ".", ":", false, ","},
        {QLocale::English, QLocale::UnitedStates, "/", ":", false, "."},
        {QLocale::German, QLocale::Germany, ".", ":", true, ","},
        {QLocale::English, QLocale::UnitedKingdom, "/", ":", true, "."},
    };
    for (const auto& c : table) {
        const QLocale locale(c.Language, c.Territory);
        const TRegionalSettings rs = TRegionalSettings::FromLocale(locale);
        const std::string name = locale.name().toStdString();
        EXPECT_EQ(rs.DateSeparator, c.DateSeparator) << name;
        EXPECT_EQ(rs.TimeSeparator, c.TimeSeparator) << name;
        EXPECT_EQ(rs.LeadingZeroInHours, c.LeadingZero) << name;
        EXPECT_EQ(rs.DecimalSeparator, c.Decimal) << name;
    }
}

TEST(TRegionalSettings, WritesDatesAsTheLocaleDoes) {
    // Hungarian, Bulgarian, Japanese and Catalan add short patterns with different field orders,
    // literal suffixes and non-ASCII text.
    const std::vector<QLocale> locales = {
        QLocale(QLocale::Czech, QLocale::CzechRepublic),
        QLocale(QLocale::English, QLocale::UnitedStates),
        QLocale(QLocale::German, QLocale::Germany),
        QLocale(QLocale::Japanese, QLocale::Japan),
        QLocale(QLocale::Hungarian, QLocale::Hungary),
        QLocale(QLocale::Bulgarian, QLocale::Bulgaria),
        QLocale(QLocale::Catalan, QLocale::Spain),
    };
    const std::vector<QDate> dates = {QDate(2024, 7, 2), QDate(2003, 11, 14), QDate(1999, 12, 31)};
    for (const QLocale& locale : locales) {
        const TRegionalSettings rs = TRegionalSettings::FromLocale(locale);
        for (const QDate& d : dates) {
            const TLocalTime t{d.year(), d.month(), d.day(), 10, 0, 0, 0};
            EXPECT_EQ(TTextFormat::FormatDate(rs, t),
                      locale.toString(d, QLocale::ShortFormat).toStdString())
                << locale.name().toStdString() << " pattern " << rs.ShortDatePattern;
        }
        // Index 6 is July, which Qt numbers 7. Index 0 of the day names is Sunday, which Qt
        // numbers 7.
        EXPECT_EQ(rs.LongMonthNames[6], locale.monthName(7).toStdString());
        EXPECT_EQ(rs.LongDayNames[0], locale.dayName(7).toStdString());
    }
}

}  // namespace
