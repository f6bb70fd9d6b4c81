#pragma once

#include <curl/curl.h>

#include <string>

#include "common/TErrorKind.h"

// What libcurl's outcome of an HTTP exchange means as a transport error: the number and
// description that the log shows ("Chyba 10061 Connection refused").
class THttpClientError {
  public:
    struct TError {
        int Number = 0;
        std::string Description;
        bool operator==(const TError&) const = default;
    };

    // code: libcurl's result; osErrno: the system's error of the failed socket call (0 if
    // none); tlsText: the TLS library's words for a failed handshake (may be empty).
    static TError FromCurl(CURLcode code, long osErrno, const std::string& tlsText);
    // The kind of the failure a number stands for.
    static TErrorKind Kind(int number);
};
