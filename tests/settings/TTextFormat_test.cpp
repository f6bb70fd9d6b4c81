/*
 * Tests TTextFormat's date, stamp and speed formatting against hand-built TRegionalSettings, so
 * results do not depend on the machine's locale. FormatDate interprets a short date pattern.
 * ArchiveStamp builds a stamp with fixed '_' separators; LogStamp uses the user's separators and
 * drops a time of exactly midnight. SpeedText prints two decimals. A final test ties
 * TdmUtils::GetFileName to ArchiveStamp of the current moment.
 */
#include "settings/TTextFormat.h"

#include <gtest/gtest.h>

#include "settings/TdmUtils.h"
#include "support/TTempDir.h"

namespace {

// Sets only the pattern, the leading-zero flag for hours and both separators; day and month names
// keep TRegionalSettings' own values, which the expected Czech names rely on.
TRegionalSettings Settings(const std::string& pattern, bool leadingZero,
                           const std::string& dateSep = ".", const std::string& timeSep = ":") {
    TRegionalSettings rs;
    rs.ShortDatePattern = pattern;
    rs.LeadingZeroInHours = leadingZero;
    rs.DateSeparator = dateSep;
    rs.TimeSeparator = timeSep;
    return rs;
}

TLocalTime At(int y, int mo, int d, int h, int mi, int s) {
    return TLocalTime{y, mo, d, h, mi, s, 0};
}

struct TDateCase {
    std::string Pattern;
    std::string DateSeparator;
    std::string Expected;
};

// Pattern letters ignore case ("D/m/YY" acts as "d/M/yy"). d and dd give the day, ddd and dddd the
// short and long day name, and M to MMMM likewise for months. y and yy give two year digits, yyy
// and yyyy four. A '/' becomes the date separator, while '#' and '%' stay literal. Quoted text is
// copied verbatim, and an unterminated quote runs to the end.
TEST(TTextFormat, FormatDateFollowsThePatternLanguage) {
    // Tuesday 2 July 2024, and Friday 14 November 2003 for two-digit fields.
    const std::vector<std::pair<TLocalTime, std::vector<TDateCase>>> table = {
        {At(2024, 7, 2, 8, 5, 9),
         {
             {"d.M.yyyy", ".", "2.7.2024"},
             {"dd/MM/yyyy", "-", "02-07-2024"},
             {"D/m/YY", "/", "2/7/24"},
             {"yyy", "/", "2024"},
             {"y", "/", "24"},
             {"ddd d. MMM", ".", "út 2. čvc"},
             {"dddd d. MMMM yyyy", ".", "úterý 2. červenec 2024"},
             {"DDDD", ".", "úterý"},
             {"yyyy'y/M'M", ".", "2024y/M7"},
             {"\"dd\"d", ".", "dd2"},
             {"d 'unterminated", ".", "2 unterminated"},
             {"d#M%y", ".", "2#7%24"},
             {"", ".", ""},
         }},
        {At(2003, 11, 14, 0, 0, 0),
         {
             {"d.M.yyyy", ".", "14.11.2003"},
             {"yy/MM/dd", "/", "03/11/14"},
             {"dddd", "/", "pátek"},
             {"MMMM", "/", "listopad"},
         }},
    };
    for (const auto& [moment, cases] : table) {
        for (const auto& c : cases) {
            TRegionalSettings rs = Settings(c.Pattern, false, c.DateSeparator);
            EXPECT_EQ(TTextFormat::FormatDate(rs, moment), c.Expected) << "pattern " << c.Pattern;
        }
    }
}

TEST(TTextFormat, FormatDateUsesTheLocaleNames) {
    TRegionalSettings rs = Settings("dddd, d MMMM (ddd, MMM)", false);
    // Names are taken from the settings' arrays, index 0 for Sunday and 11 for December, so a
    // locale's own names replace the defaults.
    rs.LongDayNames[0] = "Sunday";
    rs.ShortDayNames[0] = "Sun";
    rs.LongMonthNames[11] = "December";
    rs.ShortMonthNames[11] = "Dec";
    EXPECT_EQ(TTextFormat::FormatDate(rs, At(2015, 12, 13, 1, 2, 3)),
              "Sunday, 13 December (Sun, Dec)");
}

struct TStampCase {
    std::string Pattern;
    bool LeadingZero;
    TLocalTime Moment;
    std::string Expected;
};

// The date part follows the pattern with '/' and '.' both written as '_', and a '-' joins date and
// time. The time uses '_' with minutes and seconds always two digits; hours get a leading zero
// only when LeadingZeroInHours is set. A '-' already in the pattern, as in "yyyy-MM-dd", stays.
TEST(TTextFormat, ArchiveStampExamples) {
    const std::vector<TStampCase> table = {
        {"d.M.yyyy", false, At(2024, 7, 2, 8, 5, 9), "2_7_2024-8_05_09"},
        {"M/d/yyyy", false, At(2024, 7, 2, 20, 5, 9), "7_2_2024-20_05_09"},
        {"dd/MM/yyyy", true, At(2024, 7, 2, 8, 5, 9), "02_07_2024-08_05_09"},
        {"yyyy-MM-dd", true, At(2024, 7, 2, 8, 5, 9), "2024-07-02-08_05_09"},
        // Midnight keeps its time part in the stamp, unlike the log.
        {"d.M.yyyy", false, At(2024, 12, 31, 0, 0, 0), "31_12_2024-0_00_00"},
        {"d.M.yyyy", true, At(2025, 1, 1, 23, 59, 59), "1_1_2025-23_59_59"},
        // Dots in quoted text or names are replaced as well.
        {"d'.'MMM", false, At(2024, 1, 2, 8, 5, 9), "2_led-8_05_09"},
    };
    for (const auto& c : table) {
        // The user's own separators must not leak into the stamp.
        const TRegionalSettings rs = Settings(c.Pattern, c.LeadingZero, "/", ".");
        EXPECT_EQ(TTextFormat::ArchiveStamp(rs, c.Moment), c.Expected) << c.Pattern;
        EXPECT_EQ(rs.DateSeparator, "/");
        EXPECT_EQ(rs.TimeSeparator, ".");
    }
}

// LogStamp joins date and time with a space, using the user's date and time separators. At exactly
// 0:00:00 the time is left out, while one second or one minute past midnight, or noon, keeps it.
TEST(TTextFormat, LogStampUsesTheUsersSeparatorsAndTheMidnightRule) {
    const std::vector<TStampCase> table = {
        {"d.M.yyyy", false, At(2015, 12, 14, 9, 5, 7), "14.12.2015 9:05:07"},
        {"M/d/yyyy", false, At(2024, 7, 2, 20, 5, 9), "7-2-2024 20:05:09"},
        {"dd/MM/yyyy", true, At(2024, 7, 2, 8, 5, 9), "02-07-2024 08:05:09"},
        {"d.M.yyyy", true, At(2024, 7, 2, 0, 0, 0), "2.7.2024"},
        {"d.M.yyyy", false, At(2024, 7, 2, 0, 0, 1), "2.7.2024 0:00:01"},
        {"d.M.yyyy", false, At(2024, 7, 2, 0, 1, 0), "2.7.2024 0:01:00"},
        {"d.M.yyyy", true, At(2024, 7, 2, 12, 0, 0), "2.7.2024 12:00:00"},
    };
    for (const auto& c : table) {
        EXPECT_EQ(TTextFormat::LogStamp(Settings(c.Pattern, c.LeadingZero, "-", ":"), c.Moment),
                  c.Expected)
            << c.Pattern;
    }
    // With '.' as the time separator the time reads "08.05.09": the separators are used as given
    // even when both are the same.
    EXPECT_EQ(TTextFormat::LogStamp(Settings("d.M.yyyy", true, ".", "."), At(2024, 7, 2, 8, 5, 9)),
              "2.7.2024 08.05.09");
}

// Values are rounded to two decimals (0.004 gives 0,00 and 0.996 gives 1.00), with no thousands
// grouping and the decimal separator inserted verbatim, even when it is longer than one character.
// Example: 512000 bytes over 4 seconds is 512000 / 1024 / 4 = 125 KB/s.
TEST(TTextFormat, SpeedTextHasTwoDecimalsAndTheLocaleSeparator) {
    struct TCase {
        double Value;
        std::string Separator;
        std::string Expected;
    };
    const std::vector<TCase> table = {
        {512000.0 / 1024.0 / 4.0, ",", "125,00 KB/s"},
        {512000.0 / 1024.0 / 4.0, ".", "125.00 KB/s"},
        {0.0, ",", "0,00 KB/s"},
        {0.004, ",", "0,00 KB/s"},
        {0.996, ".", "1.00 KB/s"},
        {1234567.891, ",", "1234567,89 KB/s"},
        {3.14159, "<>", "3<>14 KB/s"},
    };
    for (const auto& c : table) {
        TRegionalSettings rs;
        rs.DecimalSeparator = c.Separator;
        EXPECT_EQ(TTextFormat::SpeedText(rs, c.Value), c.Expected) << c.Value;
    }
}

TEST(TdmUtilsGetFileName, StampsTheCurrentMoment) {
    TTempDir dir;
    // TdmUtils is built on two folders under the temporary directory; only GetFileName is used.
    TdmUtils utils(dir / "cfg", dir / "data");
    const TRegionalSettings rs = Settings("yyyy-MM-dd", true);
    const std::string before = TTextFormat::ArchiveStamp(rs, TLocalTime::Now());
    const std::string stamp = utils.GetFileName(rs);
    const std::string after = TTextFormat::ArchiveStamp(rs, TLocalTime::Now());
    // The stamp is taken between two stamps of the current moment, so it must equal one of them
    // even if the second changes in between. Its length matches the "yyyy-MM-dd" form with
    // two-digit hours.
    EXPECT_TRUE(stamp == before || stamp == after) << before << " " << stamp << " " << after;
    EXPECT_EQ(stamp.size(), std::string("2024-07-02-08_05_09").size());
}

}  // namespace
