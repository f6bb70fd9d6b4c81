#pragma once

#include <array>
#include <string>

// The user's regional settings for dates and numbers. Read from the system locale at
// start-up (and again when the system announces a change); tests build it directly.
struct TRegionalSettings {
    std::string ShortDatePattern = "d.M.yyyy";  // pattern language of the Conventions
    std::string DateSeparator = ".";
    std::string TimeSeparator = ":";
    bool LeadingZeroInHours = false;
    std::string DecimalSeparator = ",";
    std::array<std::string, 12> ShortMonthNames;  // January first
    std::array<std::string, 12> LongMonthNames;
    std::array<std::string, 7> ShortDayNames;  // Sunday first
    std::array<std::string, 7> LongDayNames;

    static TRegionalSettings FromSystem();
};
