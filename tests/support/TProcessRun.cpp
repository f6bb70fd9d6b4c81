/*
 * Runs a program with all three standard streams piped and feeds it the whole input. It then
 * collects output and error until both close or the timeout passes, and kills the program in that
 * case.
 */
#include "TProcessRun.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

#include "TChildProcess.h"

TProcessRun TProcessRun::Run(const std::vector<std::string>& argv,
                             const std::map<std::string, std::string>& env,
                             const std::string& input, int timeoutSeconds) {
    TChildProcess::TSetup setup;
    setup.Input = TChildProcess::TInput::Pipe;
    setup.Env = env;
    TChildProcess::TStreams streams;
    const pid_t pid = TChildProcess::Start(argv, setup, streams);
    // SIGPIPE is ignored for the whole test process, so writing to a program that has exited fails
    // with an error instead of ending the test.
    signal(SIGPIPE, SIG_IGN);
    if (!input.empty() && write(streams.In, input.data(), input.size()) < 0) {
        // The program ended without reading; its exit code tells the rest.
    }
    // Closing standard input gives the program end-of-file after the input.
    close(streams.In);

    TProcessRun result;
    const bool inTime = TChildProcess::ReadToEnd(
        streams.Out, streams.Err,
        [&](int stream, const char* data, size_t size) {
            (stream == 0 ? result.Out : result.Err).append(data, size);
        },
        std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds));
    // On timeout the program is killed, and the exit code is -1 even if it had ended on its own
    // meanwhile.
    if (!inTime) {
        kill(pid, SIGKILL);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A program ended by a signal also gets -1.
    result.ExitCode = inTime && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}
