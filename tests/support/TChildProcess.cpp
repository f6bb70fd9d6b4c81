/*
 * Starts a program in a forked child, with pipes only for the standard streams the setup asks for.
 * It then drains the child's output and error pipes with poll until both close or a deadline
 * passes. Start closes the child's pipe ends in the parent and returns the parent's ends in
 * TStreams. ReadToEnd takes the output and error ends and closes them itself, so a caller hands
 * each end over once.
 */
#include "TChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <stdexcept>

#include "TExecArgs.h"

namespace {

// Both ends close on exec: a child keeps only the ends it was given as its own streams.
void OpenPipe(int ends[2]) {
    if (pipe2(ends, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
}

}  // namespace

pid_t TChildProcess::Start(const std::vector<std::string>& argv, const TSetup& setup,
                           TStreams& streams) {
    // -1 marks a pipe that was not asked for; the parent later closes only ends that are not -1.
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    if (setup.Input == TInput::Pipe) {
        OpenPipe(in);
    }
    if (setup.CaptureOut) {
        OpenPipe(out);
    }
    if (setup.CaptureErr) {
        OpenPipe(err);
    }
    const TExecArgs program(argv);
    const pid_t pid = fork();
    if (pid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid == 0) {
        if (setup.EndWithParent) {
            // The child gets SIGTERM when the parent dies.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
        }
        // With Inherit nothing is redirected, and the child shares the test's own standard input.
        if (setup.Input == TInput::Null) {
            dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
        } else if (setup.Input == TInput::Pipe) {
            dup2(in[0], STDIN_FILENO);
        }
        if (setup.CaptureOut) {
            // dup2 makes the target descriptor without close-on-exec, so the redirected streams
            // survive exec while the original pipe ends close.
            dup2(out[1], STDOUT_FILENO);
        }
        if (setup.CaptureErr) {
            dup2(err[1], STDERR_FILENO);
        }
        for (const auto& [name, value] : setup.Env) {
            if (value.empty()) {
                unsetenv(name.c_str());
            } else {
                setenv(name.c_str(), value.c_str(), 1);
            }
        }
        program.Exec();
    }
    // The parent must drop the child's ends, or the output pipes would never reach end-of-file
    // after the child exits and the stdin pipe would never close for it.
    for (const int childEnd : {in[0], out[1], err[1]}) {
        if (childEnd >= 0) {
            close(childEnd);
        }
    }
    streams = {in[1], out[0], err[0]};
    return pid;
}

bool TChildProcess::ReadToEnd(int out, int err, const TSink& sink,
                              std::optional<std::chrono::steady_clock::time_point> deadline) {
    // poll ignores negative descriptors, so a stream given as -1 is never read.
    pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    // Counts the streams still to be drained; the loop ends when both have reached end or failed.
    int open = (out >= 0 ? 1 : 0) + (err >= 0 ? 1 : 0);
    bool inTime = true;
    while (open > 0) {
        if (deadline && std::chrono::steady_clock::now() > *deadline) {
            inTime = false;
            break;
        }
        // The 100 ms timeout keeps the deadline checked even while the child writes nothing; a
        // timeout or poll error simply loops.
        if (poll(fds, 2, 100) <= 0) {
            continue;
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            char buffer[65536];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sink(i, buffer, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    // Streams still open here are the ones cut off by the deadline.
    for (const pollfd& p : fds) {
        if (p.fd >= 0) {
            close(p.fd);
        }
    }
    return inTime;
}
