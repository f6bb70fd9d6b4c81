#pragma once

#include <sys/types.h>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A program running in the background, for tests that act on it while it runs (send it a
// signal once it has written a given line) and then see how it ended.
class TRunningProcess {
  public:
    struct TEnd {
        int ExitCode = -1;  // -1 when a signal ended it
        int Signal = 0;     // the signal that ended it, 0 when it exited
        std::string Out;
        std::string Err;
    };

    // argv[0] is a full path; env entries are set (an empty value removes the variable).
    TRunningProcess(const std::vector<std::string>& argv,
                    const std::map<std::string, std::string>& env);
    ~TRunningProcess();
    TRunningProcess(const TRunningProcess&) = delete;
    TRunningProcess& operator=(const TRunningProcess&) = delete;

    // True once standard output holds `part`; false after the timeout or the program's end.
    bool WaitForOutput(const std::string& part, int timeoutMs);
    void Signal(int signal) const;
    // Waits for the end; a program still running after the timeout is killed (SIGKILL).
    TEnd Wait(int timeoutSeconds);

  private:
    void Read(int outFd, int errFd);

    pid_t FPid = -1;
    bool FEnded = false;
    std::mutex FLock;
    std::condition_variable FChanged;
    std::string FOut;
    std::string FErr;
    bool FClosed = false;
    std::thread FReader;
};
