#pragma once

#include <string>
#include <vector>

#include "backup/TProgressMeter.h"
#include "backup/TReporter.h"
#include "backup/TZipWriter.h"

struct TPackJob {
    std::string TmpDir;     // where the downloaded files are; every list entry starts with it
    std::string TargetDir;  // where the archive goes; empty: AppDataDir
    std::string AppDataDir;
    std::string FtpUserName;
    std::string Stamp;  // from TdmUtils::GetFileName
};

// The last stage of a backup: packs the downloaded files into <user>-<stamp>.zip.
class TArchivePacker {
  public:
    explicit TArchivePacker(TReporter& reporter, TZipLimits limits = {});

    // Rewrites LFile into relative names, writes the archive, returns its path.
    std::string Pack(std::vector<std::string>& LFile, const TPackJob& job);
    // Files and bytes packed go to meter too (it must outlive this).
    void SetProgress(TProgressMeter* meter) { FProgress = meter; }

  private:
    std::string ArchivePath(const TPackJob& job) const;

    TReporter& FReporter;
    TZipLimits FLimits;
    TProgressMeter* FProgress = nullptr;
};
