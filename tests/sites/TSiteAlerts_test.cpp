/*
 * Tests the alerts raised for backup sites. AfterRun turns one bad run into a failure or
 * incomplete alert that carries the run's record path. Overdue decides from a schedule and the run
 * history whether the last complete backup is too old. OverdueSites is checked end to end: it
 * reads each site's schedule from its ini file and its history from its folder, as written by
 * TSettingsFile and TSiteHistory. All times are Unix seconds measured against the fixed cNow, so
 * no result depends on the clock.
 */
#include "sites/TSiteAlerts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/SettingKeys.h"
#include "settings/TSettingsFile.h"
#include "sites/TSiteList.h"
#include "support/TTempDir.h"

namespace {

constexpr int64_t cDay = 24 * 60 * 60;
// Passed to Overdue and OverdueSites as "now"; every run time below is an offset from it.
constexpr int64_t cNow = 1'800'000'000;

// The record path is derived from the time, so expected alert bodies can be rebuilt from cNow.
// Only failed runs get a reason.
TSiteRun RunAt(int64_t time, TSiteResult result) {
    TSiteRun run;
    run.Time = time;
    run.Result = result;
    run.RecordPath = "/logs/web-" + std::to_string(time) + ".log";
    run.Reason = result == TSiteResult::Failed ? "Kritická chyba: server neodpovídá" : "";
    return run;
}

TEST(TSiteAlertsTest, OnlyABadRunRaisesAnAlert) {
    const TSite site{"obchod", "Obchod", "/x/"};
    EXPECT_TRUE(TSiteAlerts::AfterRun(site, RunAt(cNow, TSiteResult::Done)).empty());
    // A failed run's body is its reason, a newline, then the record-path line. The path is also
    // repeated as the alert's third field.
    EXPECT_EQ(TSiteAlerts::AfterRun(site, RunAt(cNow, TSiteResult::Failed)),
              (std::vector<TAlert>{{"Záloha webu Obchod selhala",
                                    "Kritická chyba: server neodpovídá\nZáznam běhu: /logs/web-" +
                                        std::to_string(cNow) + ".log",
                                    "/logs/web-" + std::to_string(cNow) + ".log"}}));
    // An incomplete run has no reason, so its body is just the record-path line.
    EXPECT_EQ(TSiteAlerts::AfterRun(site, RunAt(cNow, TSiteResult::Incomplete)),
              (std::vector<TAlert>{{"Záloha webu Obchod není úplná",
                                    "Záznam běhu: /logs/web-" + std::to_string(cNow) + ".log",
                                    "/logs/web-" + std::to_string(cNow) + ".log"}}));
}

// A site is overdue when its last complete backup is older than twice the schedule's period.
TEST(TSiteAlertsTest, OverdueIsTwiceThePeriod) {
    using K = TSchedule::TKind;
    using R = TSiteResult;
    struct TCase {
        const char* What;
        TSchedule::TKind Kind;
        std::vector<TSiteRun> Runs;
        bool Overdue;
    };
    const std::vector<TCase> cases = {
        {"daily, done a day ago", K::Daily, {RunAt(cNow - cDay, R::Done)}, false},
        {"daily, done exactly two days ago", K::Daily, {RunAt(cNow - 2 * cDay, R::Done)}, false},
        {"daily, done over two days ago", K::Daily, {RunAt(cNow - 2 * cDay - 1, R::Done)}, true},
        {"daily, failing since the last good run",
         K::Daily,
         {RunAt(cNow - 5 * cDay, R::Done), RunAt(cNow - cDay, R::Failed), RunAt(cNow, R::Failed)},
         true},
        {"daily, incomplete runs do not count",
         K::Daily,
         {RunAt(cNow - 3 * cDay, R::Done), RunAt(cNow, R::Incomplete)},
         true},
        {"weekly, done ten days ago", K::Weekly, {RunAt(cNow - 10 * cDay, R::Done)}, false},
        {"weekly, done fifteen days ago", K::Weekly, {RunAt(cNow - 15 * cDay, R::Done)}, true},
        {"off, done a year ago", K::Off, {RunAt(cNow - 365 * cDay, R::Done)}, false},
        {"daily, never run", K::Daily, {}, false},
        {"daily, failing from the first run three days ago",
         K::Daily,
         {RunAt(cNow - 3 * cDay, R::Failed), RunAt(cNow, R::Failed)},
         true},
        {"daily, failing from the first run a day ago",
         K::Daily,
         {RunAt(cNow - cDay, R::Failed)},
         false},
    };
    const TSite site{"blog", "Blog", "/x/"};
    for (const TCase& c : cases) {
        const auto alerts = TSiteAlerts::Overdue(site, {c.Kind, 1, 2, 30}, c.Runs, cNow);
        ASSERT_EQ(alerts.size(), c.Overdue ? 1u : 0u) << c.What;
        if (c.Overdue) {
            EXPECT_EQ(alerts[0].Title, "Web Blog nemá čerstvou zálohu") << c.What;
        }
    }
}

TEST(TSiteAlertsTest, OverdueSitesReadsEachSitesScheduleAndHistory) {
    TTempDir root;
    TSiteList list(root.Path());
    // A new list already holds the first site, whose folder is the root itself.
    const TSite first = list.Sites()[0];
    const TSite shop = list.Add("Obchod");
    const TSite blog = list.Add("Blog");
    for (const TSite* site : {&first, &shop, &blog}) {
        // Every site gets the same complete run from four days ago, so only the schedules decide
        // the outcome. Daily is overdue at four days, weekly is not, and the first site has no
        // schedule.
        TSiteHistory(site->ConfigDir).Append(RunAt(cNow - 4 * cDay, TSiteResult::Done));
    }
    // The schedule is written straight into the site's ini under the settings section, which is
    // where OverdueSites has to find it.
    TSettingsFile(shop.ConfigDir + "murno.ini")
        .WriteString(SettingKeys::Section, SettingKeys::Schedule, "daily 02:30");
    TSettingsFile(blog.ConfigDir + "murno.ini")
        .WriteString(SettingKeys::Section, SettingKeys::Schedule, "weekly mon 02:30");
    const auto alerts = TSiteAlerts::OverdueSites(root.Path(), cNow);
    ASSERT_EQ(alerts.size(), 1u);  // the first has no schedule, the blog's week is not over
    EXPECT_EQ(alerts[0].Title, "Web Obchod nemá čerstvou zálohu");
    // rfind with position 0 checks that the body starts with this prefix.
    EXPECT_EQ(alerts[0].Body.rfind("Poslední úplná záloha je z ", 0), 0u) << alerts[0].Body;
}

}  // namespace
