#include "TLoopbackCapture.h"

#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

#include "TExecArgs.h"
#include "TestFiles.h"

namespace {

constexpr int cStartupSeconds = 20;
constexpr int cSettleMs = 100;
constexpr int cQuietChecks = 3;
constexpr int cSettleChecks = 100;

}  // namespace

TLoopbackCapture::TLoopbackCapture(const std::string& filter) {
    // Every packet is handed over and written at once, so nothing waits in a buffer when
    // Stop() comes.
    const std::vector<std::string> argv = {"/usr/bin/tcpdump",
                                           "--immediate-mode",
                                           "-U",
                                           "-i",
                                           "lo",
                                           "-s",
                                           "0",
                                           "-n",
                                           "-w",
                                           FDir / "capture.pcap",
                                           filter};
    int err[2];
    if (pipe(err) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const TExecArgs program(argv);
    FPid = fork();
    if (FPid < 0) {
        throw std::runtime_error("fork failed");
    }
    if (FPid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        dup2(err[1], STDERR_FILENO);
        close(err[0]);
        close(err[1]);
        program.Exec();
    }
    close(err[1]);
    // tcpdump says "listening on lo, ..." once packets are being recorded.
    std::string said;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(cStartupSeconds);
    while (said.find("listening on") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        pollfd p{err[0], POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) {
            continue;
        }
        char buf[256];
        const ssize_t n = read(err[0], buf, sizeof buf);
        if (n <= 0) {
            break;
        }
        said.append(buf, static_cast<size_t>(n));
    }
    // The read end stays open until Stop(): tcpdump's closing statistics must not kill it
    // with SIGPIPE before it has written its last packets.
    FStderr = err[0];
    if (said.find("listening on") == std::string::npos) {
        End();
        throw std::runtime_error("tcpdump did not start: " + said);
    }
}

TLoopbackCapture::~TLoopbackCapture() {
    End();
}

std::string TLoopbackCapture::Stop() {
    // tcpdump stops reading at SIGINT, also packets the kernel still holds for it: give it
    // time to catch up first, until the file stops growing.
    const std::string file = FDir / "capture.pcap";
    std::error_code ignored;
    std::uintmax_t last = 0;
    int quiet = 0;
    for (int i = 0; i < cSettleChecks && quiet < cQuietChecks; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(cSettleMs));
        const std::uintmax_t size = std::filesystem::file_size(file, ignored);
        quiet = size == last ? quiet + 1 : 0;
        last = size;
    }
    End();
    return ReadFileBytes(FDir / "capture.pcap");
}

void TLoopbackCapture::End() {
    if (FPid > 0) {
        kill(FPid, SIGINT);
        waitpid(FPid, nullptr, 0);
        FPid = -1;
    }
    if (FStderr >= 0) {
        close(FStderr);
        FStderr = -1;
    }
}
