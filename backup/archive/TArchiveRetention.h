#pragma once

#include <string>
#include <vector>

#include "backup/archive/TArchiveRecord.h"
#include "backup/base/TReporter.h"
#include "settings/TRegionalSettings.h"

// Keeps the newest files of a kind and removes the older ones: run records by the names
// Murno makes for one FTP user (TArchiveName), archives by the profile's record of them.
class TArchiveRetention {
  public:
    // The user's files in the folder beyond the `keep` newest, oldest first; `current` (a
    // file name) is always among the kept. keep 0 keeps everything.
    static std::vector<std::string> Surplus(const std::string& folder, const std::string& user,
                                            const std::string& extension, int keep,
                                            const std::string& current,
                                            const TRegionalSettings& rs);

    // After a successful run: keeps the `keep` newest archives of the record (the order in
    // which they were written, never a date read from a name) and removes the older ones,
    // one log line each. Nothing outside the record is touched: other profiles' archives,
    // copies, look-alikes. A recorded archive that is gone or empty is no kept archive and
    // leaves the record; one that cannot be removed is logged and stays recorded, the run
    // stays successful. keep 0 keeps everything. Saves the record.
    static void RemoveOldArchives(TReporter& reporter, TArchiveRecord& record, int keep);
};
