/*
 * Checks that one table of TSchedule values agrees across all its text forms: the stored string,
 * the systemd OnCalendar expression, the cron time and the overdue interval. FromStored must also
 * parse each stored string back into an equal schedule. A second test has systemd-analyze
 * normalise each calendar expression, and a third lists malformed stored strings that FromStored
 * must refuse.
 */
#include "sites/TSchedule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TCommand.h"

namespace {

using K = TSchedule::TKind;

struct TCase {
    // The fields are kind, weekday, hour and minute. Weekday 7 is Sunday, which cron writes as 0
    // and systemd as Sun.
    TSchedule Schedule;
    std::string Stored;
    std::string OnCalendar;
    std::string Cron;
    // The interval is 48 hours for daily, 336 hours (14 days) for weekly and 0 when off.
    long OverdueHours;
};

const std::vector<TCase> cCases = {
    {{K::Off, 1, 2, 30}, "off", "*-*-* 02:30:00", "30 2 * * *", 0},
    {{K::Daily, 1, 2, 30}, "daily 02:30", "*-*-* 02:30:00", "30 2 * * *", 48},
    {{K::Daily, 1, 0, 0}, "daily 00:00", "*-*-* 00:00:00", "0 0 * * *", 48},
    {{K::Daily, 1, 23, 59}, "daily 23:59", "*-*-* 23:59:00", "59 23 * * *", 48},
    {{K::Weekly, 1, 4, 5}, "weekly mon 04:05", "Mon *-*-* 04:05:00", "5 4 * * 1", 336},
    {{K::Weekly, 6, 22, 15}, "weekly sat 22:15", "Sat *-*-* 22:15:00", "15 22 * * 6", 336},
    {{K::Weekly, 7, 3, 0}, "weekly sun 03:00", "Sun *-*-* 03:00:00", "0 3 * * 0", 336},
};

TEST(TScheduleTest, StoredFormCalendarAndCronAgree) {
    for (const TCase& c : cCases) {
        EXPECT_EQ(c.Schedule.ToStored(), c.Stored);
        // An Off schedule keeps its time fields but stores as plain "off". It cannot round-trip,
        // so its calendar and cron forms are not compared.
        if (c.Schedule.Kind != K::Off) {
            EXPECT_EQ(TSchedule::FromStored(c.Stored), c.Schedule) << c.Stored;
            EXPECT_EQ(c.Schedule.OnCalendar(), c.OnCalendar) << c.Stored;
            EXPECT_EQ(c.Schedule.CronTime(), c.Cron) << c.Stored;
        }
        EXPECT_EQ(std::chrono::duration_cast<std::chrono::hours>(c.Schedule.OverdueAfter()).count(),
                  c.OverdueHours)
            << c.Stored;
    }
    // Only the kind is checked, because "off" carries no time.
    EXPECT_EQ(TSchedule::FromStored("off")->Kind, K::Off);
}

// systemd itself reads every calendar event the way it is meant.
TEST(TScheduleTest, SystemdAcceptsTheCalendarEvents) {
    for (const TCase& c : cCases) {
        // stderr is merged into the output so that systemd's complaint shows up in a failure.
        const TCommand run = TCommand::Run("systemd-analyze calendar " +
                                           TCommand::Quote(c.Schedule.OnCalendar()) + " 2>&1");
        EXPECT_EQ(run.ExitCode, 0) << run.Output;
        // The normalised form must equal the input, which means each expression is already
        // canonical.
        EXPECT_NE(run.Output.find("Normalized form: " + c.Schedule.OnCalendar()), std::string::npos)
            << run.Output;
    }
}

TEST(TScheduleTest, DamagedStoredFormsAreRefused) {
    // Among the refused forms: an hour without a leading zero, 24:00, minute 60, trailing words, a
    // missing, unknown or capitalised weekday, an unknown kind, and text after off.
    for (const char* stored :
         {"", "daily", "daily 2:30", "daily 24:00", "daily 02:60", "daily 02:30 x", "weekly 02:30",
          "weekly xyz 02:30", "weekly Mon 02:30", "hourly", "off now", "daily 0a:30"}) {
        EXPECT_FALSE(TSchedule::FromStored(stored).has_value()) << stored;
    }
}

}  // namespace
