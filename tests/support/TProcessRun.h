#pragma once

#include <map>
#include <string>
#include <vector>

// Runs a program to its end and keeps what it wrote: for tests of command-line tools and
// for independent checkers such as Python's zipfile.
struct TProcessRun {
    int ExitCode = -1;  // -1 when the program was killed
    std::string Out;
    std::string Err;

    // argv[0] is a full path. env entries are set (or, with an empty value, removed) on top
    // of this process's environment. The input is written to the program's standard input.
    static TProcessRun Run(const std::vector<std::string>& argv,
                           const std::map<std::string, std::string>& env = {},
                           const std::string& input = "", int timeoutSeconds = 120);
};
