// The units as a real systemd user manager takes them: enabled, given a next run, started
// (the service calls the tool for the site) and removed again. The manager runs for a user
// of the test's own (tests/support/user_systemd.sh); the scheduler works as that user, in a
// child process, as the window does for the person logged in.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "sites/TSystemdScheduler.h"
#include "support/TTempDir.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* cUser = "murno-systemd";
constexpr const char* cGroup = "murno-systemd-test";

bool Shell(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

// What the child reports by its exit status.
enum TStep : int {
    cAllDone = 0,
    cNoManager = 10,
    cNotEnabled,
    cNoNextRun,
    cNotStarted,
    cNoRun,
    cNotRemoved,
};

// As the user, in the manager's namespace: the scheduler's whole round.
int Round(pid_t manager, const passwd& user, const std::string& home, const std::string& marker) {
    const int ns = open(("/proc/" + std::to_string(manager) + "/ns/mnt").c_str(), O_RDONLY);
    if (ns < 0 || setns(ns, CLONE_NEWNS) != 0 || setgroups(0, nullptr) != 0 ||
        setgid(user.pw_gid) != 0 || setuid(user.pw_uid) != 0) {
        return cNoManager;
    }
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home + "run").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + ".config").c_str(), 1);
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    TSystemdScheduler scheduler(TSystemdScheduler::UserUnitDir(), home + "tool");
    const TSite site{"obchod", "Pekařství U Nováků", home + ".config/murno/sites/obchod/"};
    if (!scheduler.Available()) {
        return cNoManager;
    }
    try {
        scheduler.Apply(site, {TSchedule::TKind::Daily, 1, 2, 30});
    } catch (...) {
        return cNotEnabled;
    }
    if (!Shell("systemctl --user is-enabled --quiet murno-obchod.timer")) {
        return cNotEnabled;
    }
    if (scheduler.NextRun(site).empty()) {
        return cNoNextRun;
    }
    // oneshot: start returns when the tool has ended.
    if (!Shell("systemctl --user start murno-obchod.service")) {
        return cNotStarted;
    }
    if (!fs::exists(marker) || ReadFileBytes(marker) != "--site\nPekařství U Nováků\n--quiet\n") {
        return cNoRun;
    }
    scheduler.Remove(site);
    if (fs::exists(scheduler.TimerPath(site)) ||
        Shell("systemctl --user is-enabled --quiet murno-obchod.timer")) {
        return cNotRemoved;
    }
    return cAllDone;
}

TEST(TSystemdSchedulerManagerTest, ARealUserManagerRunsTheSchedule) {
    if (!fs::exists("/lib/systemd/systemd") || geteuid() != 0) {
        GTEST_SKIP() << "needs systemd and root";
    }
    ASSERT_TRUE(Shell(std::string("id -u ") + cUser + " >/dev/null 2>&1 || useradd -M " + cUser));
    const passwd* entry = getpwnam(cUser);
    ASSERT_NE(entry, nullptr);
    const passwd user = *entry;
    TTempDir dir;
    const std::string home = dir.Path();
    const std::string marker = home + "ran.txt";
    fs::create_directories(home + "run");
    WriteFileBytes(home + "tool", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                      marker + "'\n");
    fs::permissions(home + "tool", fs::perms::owner_all | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read |
                                       fs::perms::others_exec);
    ASSERT_TRUE(Shell("chown -R " + std::string(cUser) + " '" + home + "' && chmod 0755 '" + home +
                      "' && chmod 0700 '" + home + "run'"));
    // The test user's home is the temporary folder.
    ASSERT_TRUE(Shell("usermod -d '" + home + "' " + cUser));

    const pid_t manager = fork();
    ASSERT_GE(manager, 0);
    if (manager == 0) {
        execl("/bin/bash", "bash", MURNO_SOURCE_DIR "/tests/support/user_systemd.sh", cUser,
              (home + "run").c_str(), cGroup, static_cast<char*>(nullptr));
        _exit(127);
    }
    // Ready once its private socket exists, or given up when it ended.
    int status = 0;
    bool ended = false;
    while (!fs::exists(home + "run/systemd/private") && !ended) {
        ended = waitpid(manager, &status, WNOHANG) == manager;
        usleep(100'000);
    }
    int result = cNoManager;
    if (!ended) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            _exit(Round(manager, user, home, marker));
        }
        int childStatus = 0;
        waitpid(child, &childStatus, 0);
        result = WIFEXITED(childStatus) ? WEXITSTATUS(childStatus) : -1;
        kill(manager, SIGTERM);
        waitpid(manager, &status, 0);
    }
    // The manager made cgroups below its own; its last processes may still be leaving them.
    const std::string groups =
        std::string("/sys/fs/cgroup/systemd/") + cGroup + " /sys/fs/cgroup/unified/" + cGroup;
    for (int attempt = 0;
         attempt < 50 && !Shell("find " + groups + " -depth -type d -exec rmdir {} + 2>/dev/null");
         ++attempt) {
        usleep(100'000);
    }
    if (ended) {
        GTEST_SKIP() << "no systemd user manager can run here (exit status " << WEXITSTATUS(status)
                     << ")";
    }
    EXPECT_EQ(result, cAllDone);
}

}  // namespace
