#pragma once

#include <string>
#include <vector>

#include "backup/base/TReporter.h"
#include "backup/ftp/TFtpClient.h"
#include "backup/ftp/TRetryPolicy.h"
#include "backup/restore/TRestorePlan.h"

// What the host holds below a folder, for the plan of a restore: every file with its size
// and time, named by its path below the folder ("a/b.php"). Links and devices are passed
// over (a restore never writes through a link). Each listing that fails for a transient
// reason is asked for again under the policy; a folder that does not exist holds nothing.
class TRemoteListing {
  public:
    // folder: with its trailing "/" (empty: the login folder).
    static std::vector<TRestoreFile> Files(TFtpClient& ftp, const std::string& folder,
                                           TRetryPolicy policy, TReporter& reporter);
};
