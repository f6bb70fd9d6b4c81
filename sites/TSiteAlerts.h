#pragma once

#include <cstdint>
#include <vector>

#include "sites/TAlert.h"
#include "sites/TSchedule.h"
#include "sites/TSite.h"
#include "sites/TSiteHistory.h"

// When a site needs the person's attention.
class TSiteAlerts {
  public:
    // After a run: one alert when it failed or is incomplete, none after a good one.
    static std::vector<TAlert> AfterRun(const TSite& site, const TSiteRun& run);
    // A scheduled site whose last complete backup (or, before the first, its first run) lies
    // further back than twice its schedule's period at `now` (seconds since the epoch). A site
    // without a schedule or without any run is never overdue.
    static std::vector<TAlert> Overdue(const TSite& site, const TSchedule& schedule,
                                       const std::vector<TSiteRun>& runs, int64_t now);
    // The schedule stored in the site's settings; off when none or unreadable.
    static TSchedule StoredSchedule(const TSite& site);
    // Overdue for every site of the list kept in rootConfigDir.
    static std::vector<TAlert> OverdueSites(const std::string& rootConfigDir, int64_t now);
};
