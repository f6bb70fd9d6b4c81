#pragma once

#include <string>

#include "settings/TLocalTime.h"
#include "settings/TRegionalSettings.h"

// Texts built from the regional settings: dates in the short date pattern, log time stamps,
// archive stamps and the download speed.
class TTextFormat {
  public:
    // The date in rs.ShortDatePattern; "/" gives rs.DateSeparator.
    static std::string FormatDate(const TRegionalSettings& rs, const TLocalTime& t);
    // Date, blank, time (24-hour clock); at exactly midnight only the date.
    static std::string LogStamp(const TRegionalSettings& rs, const TLocalTime& t);
    // The archive stamp, e.g. "2_7_2024-8_05_09".
    static std::string ArchiveStamp(const TRegionalSettings& rs, const TLocalTime& t);
    // "0.00 KB/s" with the decimal separator of rs.
    static std::string SpeedText(const TRegionalSettings& rs, double kibPerSecond);
};
