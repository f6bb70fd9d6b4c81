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

// One blocking HTTP/1.0 GET at a time over a fresh connection.
class THttpClient {
  public:
    explicit THttpClient(THttpOptions options = {});

    // The reply body, chunk framing removed, once the exchange has completed, whatever the
    // reply's status. An exchange that did not complete (an address that cannot be
    // requested included) throws EHttpTransportError.
    std::string Get(const std::string& url);

  private:
    THttpOptions FOptions;
};
