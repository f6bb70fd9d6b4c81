#pragma once

#include <string>

#include "TServerProcess.h"
#include "TTempDir.h"

// tests/servers/http_server.py on a free port of 127.0.0.1, plain or with TLS, recording
// every raw request head it receives (and, with TLS, the server name each client sent).
class THttpTestServer {
  public:
    THttpTestServer();
    THttpTestServer(const std::string& certFile, const std::string& keyFile);

    int Port() const { return FProcess.Port(); }
    // "http://127.0.0.1:<port>", or with "https" when serving TLS.
    std::string Origin() const;
    // Every request head so far, concatenated; empty when none arrived.
    std::string Requests() const;
    // One server name (or "-") per line for each TLS handshake that got through.
    std::string ServerNames() const;

    // The bytes in lower-case hexadecimal, the form the server's reply paths take.
    static std::string Hex(const std::string& bytes);

  private:
    TTempDir FDir;
    bool FTls;
    TServerProcess FProcess;
};
