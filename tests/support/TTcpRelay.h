#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "TServerProcess.h"
#include "TTempDir.h"

// tests/servers/tcp_relay.py on 127.0.0.1 in front of a peer: every connection is relayed to
// the peer's port, and the first `cuts` connections (0: every one) are cut once `cutAfter`
// bytes have gone to the client, like a connection that drops in the middle of a transfer.
class TTcpRelay {
  public:
    struct TConnection {
        int64_t Down = 0;  // bytes the client received
        int64_t Up = 0;    // bytes the peer received
        bool Cut = false;
    };

    TTcpRelay(int targetPort, int64_t cutAfter, int cuts);

    int Port() const { return FProcess->Port(); }
    // The connections that have ended so far, in the order they were opened.
    std::vector<TConnection> Connections() const;

  private:
    TTempDir FDir;
    std::unique_ptr<TServerProcess> FProcess;
};
