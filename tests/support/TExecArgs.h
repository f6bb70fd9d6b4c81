#pragma once

#include <string>
#include <vector>

// The argument list of a program a test runs in a child process. It is built before fork,
// so that the child only has to call Exec.
class TExecArgs {
  public:
    // argv[0] is a full path; argv must outlive this object.
    explicit TExecArgs(const std::vector<std::string>& argv);

    // In the child: becomes the program; ends the child with exit code 127 when it cannot.
    [[noreturn]] void Exec() const;

  private:
    std::vector<char*> FArgs;
};
