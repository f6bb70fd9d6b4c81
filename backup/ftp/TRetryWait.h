#pragma once

#include <chrono>

#include "backup/ftp/TFtpClient.h"

// Sits out the back-off before a retry in short slices, calling the client's abort check
// between them: a cancel or a time limit ends the wait at once.
class TRetryWait {
  public:
    static void Sleep(const TFtpClient& ftp, std::chrono::milliseconds delay);
};
