#pragma once

#include <cstddef>
#include <string>

#include "backup/base/TCancel.h"

struct THttpOptions {
    // The limit on every single wait for incoming data; the exchange as a whole has none.
    long ReceiveTimeoutMs = 90000;
    // Tests only: a CA file trusted in addition to the system's certificates.
    std::string ExtraCaFile;
    // Tests only: "host:port" that takes every connection in place of the address's own, so
    // that requests for names and default ports can reach a server on a free local port.
    std::string ConnectTo;
    // The dump request is the client's only use: a reply longer than this is no file name
    // and fails with 10040 "Message too long" without being kept (0: no limit), unless it is
    // an error reply, which is kept up to the limit.
    size_t MaxBodyBytes = 8 * 1024;
    // The limit on the exchange as a whole, so that a peer dripping bytes cannot hold the
    // run without end (0: none). A reply that takes longer fails like a silent one (10060).
    long TotalTimeoutMs = 5 * 60 * 1000;
};

// A completed exchange: the final reply's status line and its body, chunk framing removed.
struct THttpReply {
    long Status = 0;
    std::string Reason;  // the status line's reason phrase as the server sent it
    std::string Body;
    // Only an error reply (status 400 and above) longer than the body limit is kept, cut
    // at the limit, so that it can still be summarised.
    bool Truncated = false;

    bool IsError() const { return Status >= 400; }
};

// One blocking HTTP/1.0 GET or POST at a time over a fresh connection.
class THttpClient {
  public:
    // A cancel request stops the exchange within about a second.
    explicit THttpClient(THttpOptions options = {}, TCancelPtr cancel = nullptr);

    // The reply once the exchange has completed, whatever its status. An exchange that did
    // not complete (an address that cannot be requested included) throws EHttpTransportError;
    // a cancel throws ECancelled.
    THttpReply Get(const std::string& url);
    // The same with a POST of form, an "application/x-www-form-urlencoded" body the caller
    // has encoded (so a secret in it stays out of the address and the server's access log).
    THttpReply Post(const std::string& url, const std::string& form);

  private:
    THttpReply Exchange(const std::string& url, const std::string* form);

    THttpOptions FOptions;
    TCancelPtr FCancel;
};
