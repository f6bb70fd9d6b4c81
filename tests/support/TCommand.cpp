/*
 * Runs a shell command through popen with standard error merged into standard output, collecting
 * all its output and its exit status. Quote wraps text in single quotes for use in such a command
 * line.
 */
#include "TCommand.h"

#include <sys/wait.h>

#include <cstdio>
#include <stdexcept>

TCommand TCommand::Run(const std::string& commandLine) {
    FILE* pipe = ::popen((commandLine + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        throw std::runtime_error("cannot run " + commandLine);
    }
    TCommand result;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) {
        result.Output.append(buf, n);
    }
    const int status = ::pclose(pipe);
    // A command ended by a signal gives -1.
    result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string TCommand::Quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        // Each single quote becomes '\'' (close quoting, escaped quote, reopen), e.g. it's gives
        // 'it'\''s'.
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}
