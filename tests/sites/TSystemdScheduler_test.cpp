#include "sites/TSystemdScheduler.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/TCommand.h"
#include "support/TTempDir.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;

// Names a person may give a site, with what systemd and the shell treat specially.
const std::vector<std::string> cNames = {"Obchod", "Pekařství U Nováků",
                                         "100% \"web\" $HOME \\ `x` 'y'", "a;b&c|d"};

// A program that prints each argument on a line of its own, standing in for the tool.
std::string ArgsPrinter(const TTempDir& dir) {
    const std::string path = dir / "murno backup";
    WriteFileBytes(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done\n");
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

TEST(TSystemdSchedulerTest, UnitsCallTheToolForTheSite) {
    TTempDir units;
    TTempDir bin;
    TSystemdScheduler scheduler(units.Path(), "/usr/bin/murno-backup");
    const TSite site{"obchod", "Obchod", "/home/a/.config/murno/sites/obchod/"};
    const TSchedule weekly{TSchedule::TKind::Weekly, 2, 3, 15};
    scheduler.Apply(site, weekly);

    EXPECT_EQ(scheduler.ServicePath(site), units / "murno-obchod.service");
    EXPECT_EQ(ReadFileBytes(units / "murno-obchod.service"),
              "[Unit]\nDescription=Murno: záloha webu Obchod\n\n[Service]\nType=oneshot\n"
              "ExecStart=\"/usr/bin/murno-backup\" --site \"Obchod\" --quiet\n");
    EXPECT_EQ(ReadFileBytes(units / "murno-obchod.timer"),
              "[Unit]\nDescription=Murno: plán zálohy webu Obchod\n\n[Timer]\n"
              "OnCalendar=Tue *-*-* 03:15:00\nPersistent=true\nRandomizedDelaySec=10min\n\n"
              "[Install]\nWantedBy=timers.target\n");
    struct stat st {};
    ASSERT_EQ(::stat((units / "murno-obchod.timer").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    // Turning the schedule off takes both units away.
    scheduler.Apply(site, TSchedule{});
    EXPECT_FALSE(fs::exists(units / "murno-obchod.service"));
    EXPECT_FALSE(fs::exists(units / "murno-obchod.timer"));
}

// systemd's own checker reads every unit without a complaint, whatever the site is called.
TEST(TSystemdSchedulerTest, SystemdVerifiesTheUnits) {
    TTempDir units;
    TTempDir bin;
    TTempDir runtime;
    fs::permissions(runtime.Path(), fs::perms::owner_all);
    TSystemdScheduler scheduler(units.Path(), ArgsPrinter(bin));
    for (size_t i = 0; i < cNames.size(); ++i) {
        const TSite site{"web-" + std::to_string(i), cNames[i], "/x/"};
        scheduler.Apply(site, TSchedule{TSchedule::TKind::Daily, 1, 2, 30});
        const TCommand verify = TCommand::Run("XDG_RUNTIME_DIR=" + TCommand::Quote(runtime.Path()) +
                                              " systemd-analyze verify --user " +
                                              TCommand::Quote(scheduler.ServicePath(site)) + " " +
                                              TCommand::Quote(scheduler.TimerPath(site)) + " 2>&1");
        EXPECT_EQ(verify.ExitCode, 0) << cNames[i] << "\n" << verify.Output;
        EXPECT_EQ(verify.Output, "") << cNames[i];
    }
}

// Where no user manager runs, the crontab line is offered; the shell must hand the tool the
// site's name as one argument, exactly.
TEST(TSystemdSchedulerTest, CrontabLinePassesTheNameIntact) {
    TTempDir bin;
    const std::string printer = ArgsPrinter(bin);
    const TSystemdScheduler scheduler("/nonexistent/", printer);
    for (const std::string& name : cNames) {
        const std::string line =
            scheduler.ManualLine({"x", name, "/x/"}, TSchedule{TSchedule::TKind::Daily, 1, 2, 30});
        const std::string time = "30 2 * * * ";
        ASSERT_EQ(line.rfind(time, 0), 0u) << line;
        // cron hands the rest to the shell after turning "\%" into "%".
        std::string command = line.substr(time.size());
        for (size_t at = command.find("\\%"); at != std::string::npos;
             at = command.find("\\%", at)) {
            command.erase(at, 1);
            ++at;
        }
        const TCommand run = TCommand::Run("sh -c " + TCommand::Quote(command));
        EXPECT_EQ(run.ExitCode, 0) << line;
        EXPECT_EQ(run.Output, "--site\n" + name + "\n--quiet\n") << line;
    }
}

TEST(TSystemdSchedulerTest, WithoutAUserManagerTheUnitsAreStillWritten) {
    TTempDir units;
    TSystemdScheduler scheduler(units.Path(), "/usr/bin/murno-backup");
    const TSite site{"blog", "Blog", "/x/"};
    scheduler.Apply(site, TSchedule{TSchedule::TKind::Daily, 1, 1, 0});
    EXPECT_TRUE(fs::exists(scheduler.TimerPath(site)));
    if (scheduler.Available()) {
        // A user manager runs here: it has taken the timer and plans its next run.
        EXPECT_NE(scheduler.NextRun(site), "");
    } else {
        EXPECT_EQ(scheduler.NextRun(site), "");
    }
    scheduler.Remove(site);
    EXPECT_FALSE(fs::exists(scheduler.TimerPath(site)));
}

}  // namespace
