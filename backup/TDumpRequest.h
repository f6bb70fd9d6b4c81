#pragma once

#include <string>
#include <vector>

#include "backup/THttpClient.h"
#include "backup/TReporter.h"
#include "settings/TdmUtils.h"

// The first stage of a backup run: asks the site's script to dump the database and learns
// the dump file's name from its reply.
class TDumpRequest {
  public:
    static constexpr const char* cSkipped = "Skipped";

    TDumpRequest(const TdmUtils& dmUtils, TReporter& reporter, THttpOptions options = {});

    // Returns the dump file name, "Skipped", or empty (reason already logged). The password
    // is in clear.
    std::string DoDatabaseBackup(const std::string& BackupScript,
                                 const std::string& BackupPassword);

  private:
    const TdmUtils& FdmUtils;
    TReporter& FReporter;
    THttpOptions FOptions;
};
