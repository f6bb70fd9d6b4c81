#pragma once

#include <string>
#include <vector>

#include "backup/base/TReporter.h"
#include "settings/TRegionalSettings.h"

// Keeps the newest files of one FTP user in a folder and removes the older ones. Only a file
// whose name Murno itself makes for that user (TArchiveName) is ever counted or touched;
// other users' archives, copies renamed by hand and foreign files stay.
class TArchiveRetention {
  public:
    // The user's files in the folder beyond the `keep` newest, oldest first; `current` (a
    // file name) is always among the kept. keep 0 keeps everything.
    static std::vector<std::string> Surplus(const std::string& folder, const std::string& user,
                                            const std::string& extension, int keep,
                                            const std::string& current,
                                            const TRegionalSettings& rs);

    // After a successful run: removes the user's surplus archives, one log line each; a
    // file that cannot be removed is logged and left, the run stays successful.
    static void RemoveOldArchives(TReporter& reporter, const std::string& archivePath,
                                  const std::string& user, int keep, const TRegionalSettings& rs);
};
