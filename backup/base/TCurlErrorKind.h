#pragma once

#include <curl/curl.h>

#include "common/TErrorKind.h"

// The kind of a failed libcurl request, from libcurl's code alone. A caller that has better
// evidence (the server's reply code, a local error, a stalled data connection) decides first.
class TCurlErrorKind {
  public:
    static TErrorKind Of(CURLcode code);
    // The same, told by the socket's last error as well: a handshake the peer reset or cut
    // off is a lost connection (tried again), not a fault of TLS or SSH (final).
    static TErrorKind Of(CURLcode code, long osErrno);
    // Whether a TLS or SSH failure was the peer resetting or cutting off the connection in
    // its handshake (told by the socket's last error), which is a lost connection.
    static bool HandshakeCutOff(CURLcode code, long osErrno);
};
