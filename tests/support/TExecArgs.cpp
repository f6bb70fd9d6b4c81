/*
 * Holds argv as a null-terminated char* array that points into the caller's strings, and replaces
 * the process image with it through execv.
 */
#include "TExecArgs.h"

#include <unistd.h>

TExecArgs::TExecArgs(const std::vector<std::string>& argv) {
    for (const auto& a : argv) {
        FArgs.push_back(const_cast<char*>(a.c_str()));
    }
    FArgs.push_back(nullptr);
}

void TExecArgs::Exec() const {
    execv(FArgs[0], FArgs.data());
    _exit(127);
}
