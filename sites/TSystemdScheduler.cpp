/*
 * Schedules each site through two unit files written into the unit folder, then drives the user's
 * systemd with systemctl --user to reload, enable, disable or query them. Every outside program
 * runs through RunProgram with a 20-second limit, and any failure there reads as false. When
 * Available() finds no user manager, Apply and Remove still write or delete the files but skip the
 * systemctl steps. ManualLine gives the equivalent crontab line, quoted for the shell.
 */
#include "sites/TSystemdScheduler.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <filesystem>
#include <system_error>
#include <utility>

#include "common/EMurnoError.h"
#include "common/Paths.h"
#include "common/TAtomicFile.h"
#include "common/Texts.h"

namespace fs = std::filesystem;

namespace {

// Per program run, in milliseconds.
constexpr int cSystemctlMs = 20000;

// One word of a unit's command line: quoted, with systemd's specifiers and variables kept
// literal.
std::string UnitWord(const std::string& word) {
    // Inside double quotes, quotes and backslashes get a backslash, and "%" and "$" are doubled so
    // systemd passes them on literally, e.g. a%b gives "a%%b".
    std::string quoted = "\"";
    for (const char c : word) {
        switch (c) {
            case '"':
            case '\\':
                quoted += '\\';
                quoted += c;
                break;
            case '%':
                quoted += "%%";
                break;
            case '$':
                quoted += "$$";
                break;
            default:
                quoted += c;
        }
    }
    return quoted + "\"";
}

// One word of a crontab line: quoted for the shell; cron itself turns "%" into a new line.
std::string CronWord(const std::string& word) {
    // A single quote closes the quoting, adds an escaped quote and reopens: it's gives 'it'\''s'.
    std::string quoted = "'";
    for (const char c : word) {
        if (c == '\'') {
            quoted += "'\\''";
        } else if (c == '%') {
            quoted += "\\%";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

bool RunProgram(const QString& program, const std::vector<std::string>& args, std::string* out) {
    QStringList list;
    for (const std::string& arg : args) {
        list << QString::fromStdString(arg);
    }
    QProcess process;
    process.start(program, list);
    // A program that cannot start or overruns the limit returns false; the killed one is waited
    // for before returning.
    if (!process.waitForFinished(cSystemctlMs)) {
        process.kill();
        process.waitForFinished();
        return false;
    }
    // Trimming drops the trailing newline systemctl prints, so a value compares as plain text.
    if (out != nullptr) {
        *out = process.readAllStandardOutput().trimmed().toStdString();
    }
    // A crash or any nonzero exit code both count as failure.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

}  // namespace

TSystemdScheduler::TSystemdScheduler(std::string unitDir, std::string backupExe)
    : FUnitDir(IncludeTrailingDelimiter(unitDir)), FBackupExe(std::move(backupExe)) {}

std::string TSystemdScheduler::UserUnitDir() {
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return IncludeTrailingDelimiter(config.toStdString()) + "systemd/user/";
}

bool TSystemdScheduler::Systemctl(const std::vector<std::string>& args, std::string* out) {
    std::vector<std::string> all = {"--user"};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram("systemctl", all, out);
}

bool TSystemdScheduler::Available() const {
    // show-environment serves as a probe: it succeeds only when a user manager answers.
    return Systemctl({"show-environment"});
}

std::string TSystemdScheduler::UnitName(const TSite& site) {
    return "murno-" + site.Id;
}

std::string TSystemdScheduler::ServicePath(const TSite& site) const {
    return FUnitDir + UnitName(site) + ".service";
}

std::string TSystemdScheduler::TimerPath(const TSite& site) const {
    return FUnitDir + UnitName(site) + ".timer";
}

std::string TSystemdScheduler::ServiceText(const TSite& site) const {
    return "[Unit]\n"
           "Description=" +
           Texts::Sites::ServiceDescription(site.Name) +
           "\n"
           "\n"
           "[Service]\n"
           "Type=oneshot\n"
           "ExecStart=" +
           UnitWord(FBackupExe) + " --site " + UnitWord(site.Name) + " --quiet\n";
}

std::string TSystemdScheduler::TimerText(const TSite& site, const TSchedule& schedule) {
    return "[Unit]\n"
           "Description=" +
           Texts::Sites::TimerDescription(site.Name) +
           "\n"
           "\n"
           "[Timer]\n"
           "OnCalendar=" +
           schedule.OnCalendar() +
           "\n"
           "Persistent=true\n"
           "RandomizedDelaySec=" +
           cRandomizedDelay +
           "\n"
           "\n"
           "[Install]\n"
           "WantedBy=timers.target\n";
}

// An Off schedule means no units at all.
void TSystemdScheduler::Apply(const TSite& site, const TSchedule& schedule) {
    if (schedule.Kind == TSchedule::TKind::Off) {
        Remove(site);
        return;
    }
    std::error_code ec;
    // An error here is not checked; a missing folder then shows up as Replace failing below.
    fs::create_directories(fs::u8path(FUnitDir), ec);
    // The service is written before the timer that starts it, each replaced as a whole with mode
    // 0644.
    for (const auto& [path, text] : {std::pair{ServicePath(site), ServiceText(site)},
                                     std::pair{TimerPath(site), TimerText(site, schedule)}}) {
        if (!TAtomicFile::Replace(path, text, 0644)) {
            throw EMurnoError(TErrorKind::LocalFile, Texts::Settings::UnableToCreateFile(path));
        }
    }
    // Without a manager the written files are enough and nothing throws; with one, the reload must
    // come first so enable sees the new files, and either failing throws.
    if (Available() && !(Systemctl({"daemon-reload"}) &&
                         Systemctl({"enable", "--now", UnitName(site) + ".timer"}))) {
        throw EMurnoError(TErrorKind::LocalFile, Texts::Sites::TimerNotEnabled(UnitName(site)));
    }
}

// Disabling comes before deleting and the reload after, so the manager stops the timer and then
// forgets both units; every error here is ignored.
void TSystemdScheduler::Remove(const TSite& site) {
    const bool manager = Available();
    if (manager) {
        Systemctl({"disable", "--now", UnitName(site) + ".timer"});
    }
    std::error_code ec;
    fs::remove(fs::u8path(TimerPath(site)), ec);
    fs::remove(fs::u8path(ServicePath(site)), ec);
    if (manager) {
        Systemctl({"daemon-reload"});
    }
}

std::string TSystemdScheduler::NextRun(const TSite& site) const {
    std::string next;
    // With no timer file, empty is returned without asking systemctl.
    if (!fs::exists(fs::u8path(TimerPath(site))) ||
        !Systemctl(
            {"show", UnitName(site) + ".timer", "--property=NextElapseUSecRealtime", "--value"},
            &next)) {
        return {};
    }
    // systemctl prints "n/a" when nothing is scheduled, which becomes empty.
    return next == "n/a" ? std::string() : next;
}

std::string TSystemdScheduler::ManualLine(const TSite& site, const TSchedule& schedule) const {
    // The schedule's cron time, then the quoted tool, e.g. "... '/usr/bin/murno-backup' --site
    // 'Shop' --quiet".
    return schedule.CronTime() + " " + CronWord(FBackupExe) + " --site " + CronWord(site.Name) +
           " --quiet";
}

void TSystemdScheduler::KeepRunningLoggedOut() {
    // Without linger, timers stop at logout, so a failure is reported as a permission error.
    if (!RunProgram("loginctl", {"enable-linger"}, nullptr)) {
        throw EMurnoError(TErrorKind::LocalPermission, Texts::Sites::LingerNotEnabled);
    }
}
