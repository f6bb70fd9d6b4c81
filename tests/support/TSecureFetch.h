#pragma once

#include <string>

#include "backup/trust/TSecureTransport.h"

// One request on a fresh libcurl handle that the transport configured, driven through the
// multi interface: a download, or a listing when the path ends in "/". It stands in for
// the FTP engine in the tests of the transport itself.
struct TSecureFetch {
    int Code = -1;  // CURLcode
    std::string Body;
    std::string Error;

    static TSecureFetch Run(TSecureTransport& transport, const std::string& path,
                            const std::string& user, const std::string& password);
};
