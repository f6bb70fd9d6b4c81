#pragma once

#include <sys/types.h>

#include <string>

#include "TTempDir.h"

// Records every packet on the loopback interface with tcpdump, from the constructor until
// Stop(), into a capture file whose bytes a test can search: what crossed the wire in
// clear text is in there as it was sent.
class TLoopbackCapture {
  public:
    // filter: a tcpdump filter such as "tcp"; the constructor returns once tcpdump listens.
    explicit TLoopbackCapture(const std::string& filter = "tcp");
    ~TLoopbackCapture();
    TLoopbackCapture(const TLoopbackCapture&) = delete;
    TLoopbackCapture& operator=(const TLoopbackCapture&) = delete;

    // Ends tcpdump (it writes out what it holds) and returns the whole capture file; throws
    // when tcpdump says it missed packets.
    std::string Stop();

  private:
    void StopTcpdump();
    // tcpdump's closing lines that count missed packets, empty when none was missed.
    std::string DroppedPackets();
    void End();

    TTempDir FDir;
    pid_t FPid = -1;
    int FStderr = -1;
};
