#pragma once

#include <string>

#include "sites/TSchedule.h"
#include "sites/TSite.h"

// Where the system keeps a site's schedule. Each platform has one implementation (systemd
// user timers on Linux); the window and the site list know only this.
class TScheduler {
  public:
    virtual ~TScheduler() = default;

    // Whether schedules can be kept here now; when false, ManualLine says what to add by hand.
    virtual bool Available() const = 0;
    // Makes the site run on the schedule; an Off schedule removes it. Throws EMurnoError.
    virtual void Apply(const TSite& site, const TSchedule& schedule) = 0;
    // Takes the site's schedule away (the schedule turned off, the site removed).
    virtual void Remove(const TSite& site) = 0;
    // The next run as the system reports it; empty when none is planned or it cannot be told.
    virtual std::string NextRun(const TSite& site) const = 0;
    // The line a person adds by hand where the scheduler is not available.
    virtual std::string ManualLine(const TSite& site, const TSchedule& schedule) const = 0;
};
