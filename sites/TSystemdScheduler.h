#pragma once

#include <string>
#include <vector>

#include "sites/TScheduler.h"

// Schedules as systemd user units: "murno-<id>.service" runs the command-line tool for the
// site, "murno-<id>.timer" starts it (Persistent, so a run missed while the computer was off
// comes at the next start). Where no user manager runs, the files are still written and the
// crontab line is offered instead.
class TSystemdScheduler : public TScheduler {
  public:
    static constexpr const char* cRandomizedDelay = "10min";

    // unitDir: where the user's units live (~/.config/systemd/user/); backupExe: the
    // installed command-line tool the units call.
    TSystemdScheduler(std::string unitDir, std::string backupExe);
    // The user's unit folder under XDG_CONFIG_HOME (or ~/.config).
    static std::string UserUnitDir();

    bool Available() const override;
    void Apply(const TSite& site, const TSchedule& schedule) override;
    void Remove(const TSite& site) override;
    std::string NextRun(const TSite& site) const override;
    std::string ManualLine(const TSite& site, const TSchedule& schedule) const override;

    static std::string UnitName(const TSite& site);  // without the suffix
    std::string ServiceText(const TSite& site) const;
    static std::string TimerText(const TSite& site, const TSchedule& schedule);
    std::string ServicePath(const TSite& site) const;
    std::string TimerPath(const TSite& site) const;

    // Keeps timers running while the person is logged out (loginctl enable-linger).
    static void KeepRunningLoggedOut();

  private:
    // systemctl --user with these arguments; false when it failed or did not end in time.
    static bool Systemctl(const std::vector<std::string>& args, std::string* out = nullptr);

    std::string FUnitDir;
    std::string FBackupExe;
};
