#pragma once

#include <curl/curl.h>

#include "common/TErrorKind.h"

// The kind of a failed libcurl request, from libcurl's code alone. A caller that has better
// evidence (the server's reply code, a local error, a stalled data connection) decides first.
class TCurlErrorKind {
  public:
    static TErrorKind Of(CURLcode code);
};
