#pragma once

#include <string>
#include <vector>

#include "backup/base/TReporter.h"
#include "backup/ftp/TFtpClient.h"
#include "backup/ftp/TRetryPolicy.h"

// Deletes the run's database dump from the dump folder on the host, and only when that
// folder lists it: the reply of a script over plain HTTP must not choose what disappears.
// The folder change, the listing and the deletion are one operation, tried again as a whole
// after a transient failure of any of them (TRetry: back-off, one log line per retry),
// because a connection dropped at this moment would leave private data on the host. A dump
// no longer listed after a deletion whose answer was lost has been removed. Errors pass on:
// a refusal at once, a transient failure after the last attempt.
class TDumpRemoval {
  public:
    enum class TOutcome { Removed, NotListed };
    static TOutcome Remove(TFtpClient& ftp, const std::string& folder, const std::string& name,
                           TRetryPolicy policy, TReporter& reporter);
    // The dumps of the folder whose names carry runToken (TRunToken), each removed as above;
    // returns the names removed.
    static std::vector<std::string> RemoveOfRun(TFtpClient& ftp, const std::string& folder,
                                                const std::string& runToken, TRetryPolicy policy,
                                                TReporter& reporter);
};
