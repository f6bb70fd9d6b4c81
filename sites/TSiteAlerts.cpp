/*
 * Decides which alerts a site raises. AfterRun looks at a single finished run. OverdueSites reads
 * each listed site's stored schedule and run history and passes them to Overdue, which compares
 * the last good backup with the schedule's allowance.
 */
#include "sites/TSiteAlerts.h"

#include <QDateTime>

#include "common/Texts.h"
#include "settings/SettingKeys.h"
#include "settings/TSettingsFile.h"
#include "sites/TSiteList.h"

namespace S = Texts::Sites;

namespace {

std::string When(int64_t time) {
    // Shown in local time as day, month and year without leading zeros, then hour:minute.
    return QDateTime::fromSecsSinceEpoch(time).toString("d. M. yyyy H:mm").toStdString();
}

}  // namespace

std::vector<TAlert> TSiteAlerts::AfterRun(const TSite& site, const TSiteRun& run) {
    switch (run.Result) {
        case TSiteResult::Done:
            return {};
        case TSiteResult::Incomplete:
            return {
                {S::AlertIncomplete(site.Name), S::AlertRecord(run.RecordPath), run.RecordPath}};
        case TSiteResult::Failed:
            return {{S::AlertFailed(site.Name),
                     run.Reason + (run.Reason.empty() ? "" : "\n") + S::AlertRecord(run.RecordPath),
                     run.RecordPath}};
    }
    return {};
}

std::vector<TAlert> TSiteAlerts::Overdue(const TSite& site, const TSchedule& schedule,
                                         const std::vector<TSiteRun>& runs, int64_t now) {
    const int64_t period = schedule.OverdueAfter().count();
    if (period == 0 || runs.empty()) {
        return {};
    }
    int64_t lastDone = 0;
    // Keeps the last Done run in list order, which relies on the runs being oldest first, the
    // order in which Append adds them.
    for (const TSiteRun& run : runs) {
        if (run.Result == TSiteResult::Done) {
            lastDone = run.Time;
        }
    }
    const int64_t since = lastDone != 0 ? lastDone : runs.front().Time;
    // Daily example: the period is 172800 s, so a good run at 1000 with now at 174000 differs by
    // 173000 and raises an alert; a difference of exactly 172800 is not yet overdue.
    if (now - since <= period) {
        return {};
    }
    return {{S::AlertOverdue(site.Name),
             lastDone != 0 ? S::AlertLastDone(When(lastDone)) : std::string(S::AlertNeverDone),
             {}}};
}

TSchedule TSiteAlerts::StoredSchedule(const TSite& site) {
    const auto schedule =
        TSchedule::FromStored(TSettingsFile(site.ConfigDir + "murno.ini")
                                  .ReadString(SettingKeys::Section, SettingKeys::Schedule, "off"));
    // A value that cannot be parsed falls back to the default schedule, which is off.
    return schedule.value_or(TSchedule{});
}

std::vector<TAlert> TSiteAlerts::OverdueSites(const std::string& rootConfigDir, int64_t now) {
    std::vector<TAlert> alerts;
    for (const TSite& site : TSiteList(rootConfigDir).Sites()) {
        for (TAlert& alert :
             Overdue(site, StoredSchedule(site), TSiteHistory(site.ConfigDir).Runs(), now)) {
            alerts.push_back(std::move(alert));
        }
    }
    return alerts;
}
