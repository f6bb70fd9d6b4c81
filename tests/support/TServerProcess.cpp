/*
 * Starts the child with its stdout piped back and stderr not captured, then reads stdout one byte
 * at a time until a "READY <port>" line or the deadline. The port read becomes Port(); a port
 * still 0 means the start failed, so the child is stopped and the constructor throws. Stop sends
 * SIGTERM, waits about a second, then SIGKILL; once FPid is -1, further calls return at once.
 */
#include "TServerProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <stdexcept>

#include <chrono>

#include "TChildProcess.h"

TServerProcess::TServerProcess(const std::vector<std::string>& argv, int startupSeconds) {
    TChildProcess::TSetup setup;
    setup.CaptureErr = false;
    setup.EndWithParent = true;
    TChildProcess::TStreams streams;
    FPid = TChildProcess::Start(argv, setup, streams);
    const int out = streams.Out;

    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(startupSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{out, POLLIN, 0};
        // poll waits at most 100 ms, so the deadline is checked even while the child prints
        // nothing.
        if (poll(&p, 1, 100) <= 0) {
            continue;
        }
        char c;
        // A read of 0 (the child closed its output) or an error ends the wait with FPort still 0.
        if (read(out, &c, 1) != 1) {
            break;
        }
        if (c != '\n') {
            line += c;
            continue;
        }
        if (line.rfind("READY ", 0) == 0) {
            // "READY " is 6 characters, so "READY 41234" gives port 41234.
            FPort = std::stoi(line.substr(6));
            break;
        }
        line.clear();
    }
    // The pipe is closed once startup is over, so nothing the child prints later is read.
    close(out);
    if (FPort == 0) {
        Stop();
        // Index 1 names the script when argv has one; a one-element argv uses index 0.
        throw std::runtime_error("test server did not start: " +
                                 argv.at(std::min<size_t>(1, argv.size() - 1)));
    }
}

TServerProcess::~TServerProcess() {
    Stop();
}

void TServerProcess::Stop() {
    if (FPid <= 0) {
        return;
    }
    kill(FPid, SIGTERM);
    // 50 checks 20 ms apart give the child about one second to exit after SIGTERM.
    for (int i = 0; i < 50; ++i) {
        if (waitpid(FPid, nullptr, WNOHANG) == FPid) {
            FPid = -1;
            return;
        }
        usleep(20000);
    }
    kill(FPid, SIGKILL);
    // After SIGKILL a blocking wait reaps the child.
    waitpid(FPid, nullptr, 0);
    FPid = -1;
}

int TServerProcess::FreePort() {
    // Binding to port 0 lets the kernel pick a free port, which getsockname reads back; the socket
    // is closed before returning, so another process may take the port first.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        close(fd);
        throw std::runtime_error("no free port");
    }
    close(fd);
    return ntohs(addr.sin_port);
}
