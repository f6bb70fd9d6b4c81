#pragma once

#include <chrono>
#include <optional>
#include <string>

// When a site is backed up by itself: never, every day, or one day a week, at a time.
struct TSchedule {
    enum class TKind { Off, Daily, Weekly };

    TKind Kind = TKind::Off;
    int Weekday = 1;  // 1 Monday .. 7 Sunday; weekly only
    int Hour = 2;
    int Minute = 30;

    bool operator==(const TSchedule&) const = default;

    // The stored form: "off", "daily 02:30", "weekly mon 02:30".
    std::string ToStored() const;
    // nullopt for anything ToStored cannot have written.
    static std::optional<TSchedule> FromStored(const std::string& stored);

    // systemd's calendar event: "*-*-* 02:30:00", "Mon *-*-* 02:30:00".
    std::string OnCalendar() const;
    // The five time fields of a crontab line: "30 2 * * *", "30 2 * * 1".
    std::string CronTime() const;
    // How long one run may lie behind before the site is overdue: twice the schedule's
    // period. Zero when the schedule is off (never overdue).
    std::chrono::seconds OverdueAfter() const;
};
