#pragma once

#include <chrono>
#include <string>

#include "backup/http/THttpClient.h"

// Knobs of one backup run that the program leaves at their defaults; tests shorten the
// waits and trust their own certificate authority.
struct TWorkerOptions {
    THttpOptions Http;
    long FtpReplySeconds = 60;      // waiting for a reply on the control connection
    long FtpDataStallSeconds = 60;  // a data connection that delivers nothing at all
    std::chrono::milliseconds FtpRetryDelay{1000};  // the first back-off before a retry
    // Tests only: a PEM file of authorities that FTPS certificates are checked against
    // instead of the system's.
    std::string FtpCaFile;
    // Every file is downloaded, whatever an earlier archive holds (murno-backup --full).
    bool Full = false;
    // The longest one step of a database load may take (a restore); tests shorten it.
    double DatabaseStepSeconds = 10;
};
