#pragma once

#include <curl/curl.h>

#include "common/TErrorKind.h"

// The kind of a failed FTP or SFTP request, from libcurl's code and the server's last
// refusal (0 when none came). The walk decides by it whether one file or folder is left out
// (the server refused just that request) or the run ends.
namespace TFtpFailureKind {

TErrorKind Of(CURLcode code, int serverCode);

// A refusal of one file or folder (permission denied, no such file, not a regular file).
bool IsRefusalOfOne(TErrorKind kind);

}  // namespace TFtpFailureKind
