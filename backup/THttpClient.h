#pragma once

#include <string>

struct THttpOptions {
    // The limit on every single wait for incoming data; the exchange as a whole has none.
    long ReceiveTimeoutMs = 90000;
    // Tests only: a CA file trusted in addition to the system's certificates.
    std::string ExtraCaFile;
    // Tests only: "host:port" that takes every connection in place of the address's own, so
    // that requests for names and default ports can reach a server on a free local port.
    std::string ConnectTo;
};

// One blocking HTTP/1.0 GET at a time over a fresh connection; transport failures are
// reported through the outcome and the last error, never raised.
class THttpClient {
  public:
    explicit THttpClient(THttpOptions options = {});

    // True when the exchange completed, whatever the reply's status.
    bool Get(const std::string& url);
    // The reply body after a completed exchange, chunk framing removed; empty otherwise.
    const std::string& Body() const { return FBody; }
    // 0 and the empty text after a completed exchange; a Windows Sockets style number and
    // its English description after a failed one. Neither ever holds the address.
    int LastError() const { return FLastError; }
    const std::string& LastErrorDesc() const { return FLastErrorDesc; }

  private:
    THttpOptions FOptions;
    std::string FBody;
    int FLastError = 0;
    std::string FLastErrorDesc;
};
