#include "TLoopbackCapture.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

#include "TChildProcess.h"
#include "TestFiles.h"

namespace {

constexpr int cStartupSeconds = 20;
constexpr int cSettleMs = 100;
constexpr int cQuietChecks = 3;
constexpr int cSettleChecks = 100;

}  // namespace

TLoopbackCapture::TLoopbackCapture(const std::string& filter) {
    // Every packet is handed over and written at once, so nothing waits in a buffer when
    // Stop() comes. Loopback packets are up to 64 KiB and the kernel's ring keeps a whole
    // frame per packet: the default 2 MiB ring holds a handful of them and a busy machine
    // drops the rest, so the ring is made large.
    const std::vector<std::string> argv = {"/usr/bin/tcpdump",
                                           "--immediate-mode",
                                           "-U",
                                           "-B",
                                           "65536",
                                           "-i",
                                           "lo",
                                           "-s",
                                           "0",
                                           "-n",
                                           "-w",
                                           FDir / "capture.pcap",
                                           filter};
    TChildProcess::TSetup setup;
    setup.CaptureOut = false;
    setup.EndWithParent = true;
    TChildProcess::TStreams streams;
    FPid = TChildProcess::Start(argv, setup, streams);
    const int err = streams.Err;
    // tcpdump says "listening on lo, ..." once packets are being recorded.
    std::string said;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(cStartupSeconds);
    while (said.find("listening on") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        pollfd p{err, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) {
            continue;
        }
        char buf[256];
        const ssize_t n = read(err, buf, sizeof buf);
        if (n <= 0) {
            break;
        }
        said.append(buf, static_cast<size_t>(n));
    }
    // The read end stays open until Stop(): tcpdump's closing statistics must not kill it
    // with SIGPIPE before it has written its last packets.
    FStderr = err;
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
    StopTcpdump();
    // A capture with holes could hide what a test looks for: refuse it rather than let a
    // search in it pass.
    const std::string dropped = DroppedPackets();
    End();
    if (!dropped.empty()) {
        throw std::runtime_error("tcpdump missed packets: " + dropped);
    }
    return ReadFileBytes(FDir / "capture.pcap");
}

std::string TLoopbackCapture::DroppedPackets() {
    // tcpdump's closing statistics: "N packets dropped by kernel" and the like.
    std::string said;
    char buf[256];
    ssize_t n = 0;
    while ((n = read(FStderr, buf, sizeof buf)) > 0) {
        said.append(buf, static_cast<size_t>(n));
    }
    std::string dropped;
    size_t lineStart = 0;
    while (lineStart < said.size()) {
        size_t lineEnd = said.find('\n', lineStart);
        if (lineEnd == std::string::npos) {
            lineEnd = said.size();
        }
        const std::string line = said.substr(lineStart, lineEnd - lineStart);
        if (line.find("dropped") != std::string::npos && line.rfind("0 ", 0) != 0) {
            dropped += line + "; ";
        }
        lineStart = lineEnd + 1;
    }
    return dropped;
}

void TLoopbackCapture::StopTcpdump() {
    if (FPid > 0) {
        kill(FPid, SIGINT);
        waitpid(FPid, nullptr, 0);
        FPid = -1;
    }
}

void TLoopbackCapture::End() {
    StopTcpdump();
    if (FStderr >= 0) {
        close(FStderr);
        FStderr = -1;
    }
}
