/*
 * Reads the local clock through Qt and finds a date's weekday.
 */
#include "settings/TLocalTime.h"

#include <QDateTime>

int TLocalTime::DayOfWeek() const {
    // Sakamoto's method on the proleptic Gregorian calendar.
    static constexpr int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count in the previous year: 2000-01-01 uses y = 1999 and sums to 2484,
    // which is 6 mod 7, Saturday.
    const int y = Month < 3 ? Year - 1 : Year;
    return (y + y / 4 - y / 100 + y / 400 + offsets[(Month - 1) % 12] + Day) % 7;
}

TLocalTime TLocalTime::Now() {
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    return TLocalTime{d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec()};
}
