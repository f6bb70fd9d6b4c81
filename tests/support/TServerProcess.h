#pragma once

#include <sys/types.h>
#include <string>
#include <vector>

// A test peer in a child process (a Python or PHP server on 127.0.0.1). The child prints
// "READY <port>" on its standard output once it listens; the constructor waits for that
// line. The destructor stops the child and waits for it.
class TServerProcess {
  public:
    TServerProcess(const std::vector<std::string>& argv, int startupSeconds = 20);
    ~TServerProcess();
    TServerProcess(const TServerProcess&) = delete;
    TServerProcess& operator=(const TServerProcess&) = delete;

    int Port() const { return FPort; }
    void Stop();

    // A TCP port on 127.0.0.1 that was free a moment ago.
    static int FreePort();

  private:
    pid_t FPid = -1;
    int FPort = 0;
};
