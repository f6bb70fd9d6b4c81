#pragma once

#include <curl/curl.h>

#include <string>

#include "common/TErrorKind.h"

// What went wrong in one FTP request, as gathered while it ran.
struct TFtpFailure {
    CURLcode Code = CURLE_OK;
    std::string CurlText;    // libcurl's error buffer, may be empty
    std::string LocalError;  // a local failure (writing the file), wins over all else
    TErrorKind LocalKind = TErrorKind::LocalFile;  // its kind
    bool DataStalled = false;
    long DataStallSeconds = 0;
    std::string ServerReply;  // text of the last refusal (4xx/5xx) the server sent, or empty
    int ServerCode = 0;       // its code, 0 when none came
    long OsErrno = 0;         // the socket's last error (libcurl's CURLINFO_OS_ERRNO)
    // The request had a connection to the server, made or reused: libcurl names the address
    // it reached (CURLINFO_PRIMARY_IP).
    bool Connected = false;
};

// The one rule for the text of a failed FTP request: a local failure; a server closing the
// session with 421 (its words, though libcurl may see only a reply that never came); a stalled data
// connection; a reply that did not come ("Read timed out.", unless no connection to the server
// was made at all: then libcurl's text); the server's own words (with the code for a transfer it
// broke off, 426); libcurl's text; libcurl's name for the code.
class TFtpClientErrorText {
  public:
    static std::string Choose(const TFtpFailure& failure);
    // The kind, by the same evidence: a local failure; a stalled data connection (transient);
    // the server's last refusal (TFtpClientReply::Kind); libcurl's code.
    static TErrorKind Kind(const TFtpFailure& failure);

  private:
    static std::string Chosen(const TFtpFailure& failure);
};
