/*
 * Converts a TSchedule to and from its stored text and renders it as a systemd calendar event and
 * a crontab time. All of these use the same day table and two-digit time formatting. FromStored
 * accepts the three forms ToStored writes and rejects anything else, and OverdueAfter gives the
 * threshold used for overdue alerts.
 */
#include "sites/TSchedule.h"

#include <array>
#include <sstream>

namespace {

// English abbreviations: systemd's calendar events and the stored form both use them.
constexpr std::array<const char*, 7> cDays = {"mon", "tue", "wed", "thu", "fri", "sat", "sun"};

std::string TwoDigits(int value) {
    // Pads only values 0..9: 7 gives "07", 12 stays "12".
    return (value < 10 ? "0" : "") + std::to_string(value);
}

bool ParseTime(const std::string& text, int& hour, int& minute) {
    // Only exactly "HH:MM" is accepted: "2:30" and "02:30:00" are refused, and so are 24:00 and
    // 12:60.
    if (text.size() != 5 || text[2] != ':') {
        return false;
    }
    for (const size_t i : {0u, 1u, 3u, 4u}) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    hour = (text[0] - '0') * 10 + (text[1] - '0');
    minute = (text[3] - '0') * 10 + (text[4] - '0');
    return hour < 24 && minute < 60;
}

}  // namespace

std::string TSchedule::ToStored() const {
    const std::string time = TwoDigits(Hour) + ":" + TwoDigits(Minute);
    switch (Kind) {
        case TKind::Off:
            return "off";
        case TKind::Daily:
            return "daily " + time;
        case TKind::Weekly:
            // at() throws std::out_of_range for a Weekday outside 1..7.
            return std::string("weekly ") + cDays.at(static_cast<size_t>(Weekday - 1)) + " " + time;
    }
    return "off";
}

std::optional<TSchedule> TSchedule::FromStored(const std::string& stored) {
    std::istringstream in(stored);
    std::string kind;
    std::string first;
    std::string second;
    std::string extra;
    in >> kind >> first >> second >> extra;
    TSchedule schedule;
    if (kind == "off" && first.empty()) {
        return schedule;
    }
    if (kind == "daily" && second.empty() && ParseTime(first, schedule.Hour, schedule.Minute)) {
        schedule.Kind = TKind::Daily;
        return schedule;
    }
    // Day names must match in lower case, so "weekly Mon 02:30" is refused.
    if (kind == "weekly" && extra.empty() && ParseTime(second, schedule.Hour, schedule.Minute)) {
        for (size_t day = 0; day < cDays.size(); ++day) {
            if (first == cDays[day]) {
                schedule.Kind = TKind::Weekly;
                schedule.Weekday = static_cast<int>(day) + 1;
                return schedule;
            }
        }
    }
    return std::nullopt;
}

std::string TSchedule::OnCalendar() const {
    const std::string time = TwoDigits(Hour) + ":" + TwoDigits(Minute) + ":00";
    if (Kind == TKind::Weekly) {
        std::string day = cDays.at(static_cast<size_t>(Weekday - 1));
        // systemd day names start with a capital letter: "mon" becomes "Mon".
        day[0] = static_cast<char>(day[0] - 'a' + 'A');
        return day + " *-*-* " + time;
    }
    return "*-*-* " + time;
}

std::string TSchedule::CronTime() const {
    // cron counts Sunday as 0 (and 7), Monday as 1.
    const std::string day = Kind == TKind::Weekly ? std::to_string(Weekday % 7) : "*";
    return std::to_string(Minute) + " " + std::to_string(Hour) + " * * " + day;
}

std::chrono::seconds TSchedule::OverdueAfter() const {
    // Daily gives 2 × 86400 = 172800 seconds; weekly gives 1209600.
    constexpr std::chrono::seconds cDay{24 * 60 * 60};
    switch (Kind) {
        case TKind::Off:
            return std::chrono::seconds{0};
        case TKind::Daily:
            return 2 * cDay;
        case TKind::Weekly:
            return 14 * cDay;
    }
    return std::chrono::seconds{0};
}
