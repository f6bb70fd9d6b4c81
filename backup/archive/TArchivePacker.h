#pragma once

#include <functional>
#include <string>
#include <vector>

#include "backup/archive/TArchiveStream.h"
#include "backup/archive/TZipRecords.h"
#include "backup/base/TReporter.h"

struct TPackJob {
    std::string TmpDir;     // where the downloaded files are; every list entry starts with it
    std::string TargetDir;  // where the archive goes; empty: AppDataDir
    std::string AppDataDir;
    std::string FtpUserName;
    std::string Stamp;  // from TdmUtils::GetFileName, taken when the packing step begins
    // Returns true when the run is cancelled; packing then stops within a fraction of a
    // second and raises ECancelled.
    std::function<bool()> Cancelled;
};

// The last stage of a backup: packs the downloaded files into <user>-<stamp>.zip (numbered
// "-2", ... where that name is taken: no archive is ever replaced) and posts
// the packing lines. The archive gets its name only once it is complete and read back; a
// failure or cancel leaves no archive and no temporary file.
class TArchivePacker {
  public:
    explicit TArchivePacker(TReporter& reporter, TZipLimits limits = {});

    // The folder that receives the archive: TargetDir, or AppDataDir when it is empty. A
    // stream for Pack() below is opened on it.
    static std::string ArchiveDir(const TPackJob& job);

    // A downloaded file's name below tmpDir, as the log shows it.
    static std::string RelativeName(const std::string& localPath, const std::string& tmpDir);

    // Rewrites LFile into relative names, writes the archive, returns its path.
    std::string Pack(std::vector<std::string>& LFile, const TPackJob& job);
    // The same for a run whose first stream.Count() files of LFile were handed to stream
    // as they arrived (the rest are added now). The lines are posted only now, so they come
    // after the download's.
    std::string Pack(std::vector<std::string>& LFile, const TPackJob& job, TArchiveStream& stream);

  private:
    std::string ArchivePath(const TPackJob& job) const;
    void PostNames(std::vector<std::string>& LFile, const TPackJob& job);

    TReporter& FReporter;
    TZipLimits FLimits;
};
