#pragma once

// A moment of local wall-clock time, split into its fields.
struct TLocalTime {
    int Year = 1970;
    int Month = 1;  // 1..12
    int Day = 1;    // 1..31
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int Millisecond = 0;

    int DayOfWeek() const;  // 0 = Sunday
    static TLocalTime Now();
};
