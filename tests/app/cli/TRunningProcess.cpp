#include "TRunningProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

#include "support/TExecArgs.h"

TRunningProcess::TRunningProcess(const std::vector<std::string>& argv,
                                 const std::map<std::string, std::string>& env) {
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const TExecArgs program(argv);
    FPid = fork();
    if (FPid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (FPid == 0) {
        const int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        for (const auto& [name, value] : env) {
            if (value.empty()) {
                unsetenv(name.c_str());
            } else {
                setenv(name.c_str(), value.c_str(), 1);
            }
        }
        program.Exec();
    }
    close(out[1]);
    close(err[1]);
    FReader = std::thread([this, o = out[0], e = err[0]] { Read(o, e); });
}

TRunningProcess::~TRunningProcess() {
    if (!FEnded) {
        kill(FPid, SIGKILL);
        waitpid(FPid, nullptr, 0);
    }
    FReader.join();
}

void TRunningProcess::Read(int outFd, int errFd) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    int open = 2;
    while (open > 0) {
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
                const std::lock_guard guard(FLock);
                (i == 0 ? FOut : FErr).append(buffer, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
            FChanged.notify_all();
        }
    }
    const std::lock_guard guard(FLock);
    FClosed = true;
    FChanged.notify_all();
}

bool TRunningProcess::WaitForOutput(const std::string& part, int timeoutMs) {
    std::unique_lock lock(FLock);
    return FChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
        return FOut.find(part) != std::string::npos || FClosed;
    }) && FOut.find(part) != std::string::npos;
}

void TRunningProcess::Signal(int signal) const {
    kill(FPid, signal);
}

TRunningProcess::TEnd TRunningProcess::Wait(int timeoutSeconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    int status = 0;
    while (waitpid(FPid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(FPid, SIGKILL);
            waitpid(FPid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    FEnded = true;
    {
        std::unique_lock lock(FLock);
        FChanged.wait(lock, [this] { return FClosed; });
    }
    TEnd end;
    end.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    end.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    const std::lock_guard guard(FLock);
    end.Out = FOut;
    end.Err = FErr;
    return end;
}
