#pragma once

#include "common/TErrorKind.h"

// What the walk makes of a failed FTP or SFTP request of one file or folder, by its kind
// (TFtpClientErrorText::Kind): the server refusing just that request leaves it out, any
// other failure ends the run.
namespace TFtpFailureKind {

// A refusal of one file or folder (permission denied, no such file, not a regular file).
bool IsRefusalOfOne(TErrorKind kind);

}  // namespace TFtpFailureKind
