#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Starting a program in a child process with pipes to the streams a test reads or feeds, and
// reading its output streams to their end: the part every test runner of programs shares.
class TChildProcess {
  public:
    enum class TInput { Inherit, Null, Pipe };
    struct TSetup {
        TInput Input = TInput::Inherit;
        bool CaptureOut = true;
        bool CaptureErr = true;
        // A test that crashes must not leave the child (a server, tcpdump) running.
        bool EndWithParent = false;
        // Set on top of this process's environment; an empty value removes the variable.
        std::map<std::string, std::string> Env;
    };
    // The parent's ends of the pipes asked for; -1 for the others.
    struct TStreams {
        int In = -1;
        int Out = -1;
        int Err = -1;
    };

    // argv[0] is a full path. Returns the child's process id.
    static pid_t Start(const std::vector<std::string>& argv, const TSetup& setup,
                       TStreams& streams);

    // Reads standard output and error (either may be -1) until both are closed, handing
    // each batch to sink (0: output, 1: error); closes them. Returns false when the deadline
    // came first (the streams are closed then too).
    using TSink = std::function<void(int stream, const char* data, size_t size)>;
    static bool ReadToEnd(int out, int err, const TSink& sink,
                          std::optional<std::chrono::steady_clock::time_point> deadline = {});
};
