/*
 * Runs the command line on the arguments after the program name and the standard streams, then
 * exits with its status; a status above the signal base means a signal stopped the run, and the
 * process ends by that signal.
 */
#include <sys/stat.h>
#include <unistd.h>
#include <iostream>
#include <string>
#include <vector>

#include "TCommandLine.h"
#include "TSignalWatch.h"

namespace {

// True when standard output and standard error are one file (a terminal, "2>&1").
bool ErrIsOut() {
    struct stat out {};
    struct stat err {};
    return fstat(STDOUT_FILENO, &out) == 0 && fstat(STDERR_FILENO, &err) == 0 &&
           out.st_dev == err.st_dev && out.st_ino == err.st_ino;
}

}  // namespace

int main(int argc, char* argv[]) {
    const int status = TCommandLine(std::vector<std::string>(argv + 1, argv + argc), std::cin,
                                    std::cout, std::cerr, ErrIsOut())
                           .Run();
    if (status > TCommandLine::cSignalBase) {
        // Both streams are flushed first so nothing already written is lost when the signal ends
        // the process.
        std::cout.flush();
        std::cerr.flush();
        TSignalWatch::EndBy(status - TCommandLine::cSignalBase);
    }
    return status;
}
