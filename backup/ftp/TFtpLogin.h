#pragma once

#include <string>

#include "backup/ftp/TFtpClient.h"
#include "backup/base/TReporter.h"
#include "backup/ftp/TRetryPolicy.h"

// The first login of a run. A server that turns it away as one connection too many (421,
// or 530 naming too many users) is asked again after the policy's back-off, with one log
// line per retry; any other failure, and the last refusal, pass on as Connect throws them.
// The client's abort check runs during the waits, so a cancel ends them at once.
class TFtpLogin {
  public:
    static void Connect(TFtpClient& ftp, const std::string& host, const std::string& user,
                        const std::string& password, TRetryPolicy policy, TReporter& reporter);
};
