#pragma once

#include <string>

// Runs a shell command line, capturing standard output and error together.
struct TCommand {
    int ExitCode = -1;
    std::string Output;

    static TCommand Run(const std::string& commandLine);
    // The text in single quotes for the shell.
    static std::string Quote(const std::string& text);
};
