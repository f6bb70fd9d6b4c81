#pragma once

#include <array>
#include <string>

class QLocale;

// The user's regional settings for dates and numbers. Read from the system locale at
// start-up (and again when the system announces a change); tests build it directly.
// The names default to Czech so that a value built by hand still writes whole dates.
struct TRegionalSettings {
    std::string ShortDatePattern = "d.M.yyyy";  // d, M, y, "/" and quoted text
    std::string DateSeparator = ".";
    std::string TimeSeparator = ":";
    bool LeadingZeroInHours = false;
    std::string DecimalSeparator = ",";
    std::array<std::string, 12> ShortMonthNames = {"led", "úno", "bře", "dub", "kvě", "čvn",
                                                   "čvc", "srp", "zář", "říj", "lis", "pro"};
    std::array<std::string, 12> LongMonthNames = {
        "leden",    "únor",  "březen", "duben", "květen",   "červen",
        "červenec", "srpen", "září",   "říjen", "listopad", "prosinec"};  // January first
    std::array<std::string, 7> ShortDayNames = {"ne", "po", "út", "st",
                                                "čt", "pá", "so"};  // Sunday first
    std::array<std::string, 7> LongDayNames = {"neděle",  "pondělí", "úterý", "středa",
                                               "čtvrtek", "pátek",   "sobota"};

    static TRegionalSettings FromSystem();
    static TRegionalSettings FromLocale(const QLocale& locale);
    // Qt's date format -> the pattern language above: Qt's literal text is quoted so that
    // none of its letters or quote marks is read as a field.
    static std::string ConvertQtDatePattern(const std::string& qtPattern);
};
