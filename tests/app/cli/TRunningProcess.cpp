/*
 * Runs a child program for tests while a reader thread collects its standard output and error into
 * FOut and FErr under FLock, waking FChanged on every chunk and once more when both streams close.
 * WaitForOutput and Wait block on that condition; Wait reaps the child first, then waits for
 * FClosed so the returned output is complete. The destructor kills a child Wait has not reaped and
 * joins the reader.
 */
#include "TRunningProcess.h"

#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>

#include "support/TChildProcess.h"

TRunningProcess::TRunningProcess(const std::vector<std::string>& argv,
                                 const std::map<std::string, std::string>& env) {
    TChildProcess::TSetup setup;
    setup.Input = TChildProcess::TInput::Null;
    setup.Env = env;
    TChildProcess::TStreams streams;
    FPid = TChildProcess::Start(argv, setup, streams);
    // FPid is set before the reader starts; the streams are captured by value, and `this` so Read
    // can fill the members.
    FReader = std::thread([this, streams] { Read(streams.Out, streams.Err); });
}

TRunningProcess::~TRunningProcess() {
    // Only a child that Wait did not reap is killed; reaping it closes its pipes, so ReadToEnd
    // returns and the join below does not hang.
    if (!FEnded) {
        kill(FPid, SIGKILL);
        waitpid(FPid, nullptr, 0);
    }
    FReader.join();
}

void TRunningProcess::Read(int outFd, int errFd) {
    TChildProcess::ReadToEnd(outFd, errFd, [this](int stream, const char* data, size_t size) {
        const std::lock_guard guard(FLock);
        (stream == 0 ? FOut : FErr).append(data, size);
        FChanged.notify_all();
    });
    const std::lock_guard guard(FLock);
    FClosed = true;
    FChanged.notify_all();
}

bool TRunningProcess::WaitForOutput(const std::string& part, int timeoutMs) {
    std::unique_lock lock(FLock);
    // FClosed also ends the wait, so an ended program stops it early; the final find decides,
    // giving true only when the text really arrived.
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
    // Polls every 10 ms; past the deadline the child is killed and waited for, so the status shows
    // the kill: ExitCode -1, Signal 9.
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
        // The child may exit before its last output is read; waiting for the reader's close makes
        // Out and Err complete.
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
