#pragma once

#include <cstdint>
#include <string>

#include "backup/base/TProgress.h"
#include "settings/TRegionalSettings.h"

// The words the window shows for a run's progress and its end, in the user's decimal
// separator.
class TRunText {
  public:
    // "1,5 MB": bytes in B, kB, MB or GB (powers of 1024), one decimal above bytes.
    static std::string Bytes(const TRegionalSettings& rs, int64_t bytes);
    // "0:07", "12:34", "1:02:03".
    static std::string Duration(int64_t milliseconds);
    // Files and bytes done of those found, the time left once the total is known (the speed
    // is shown apart, once); files taken from the previous archive counted apart from those
    // downloaded.
    static std::string Progress(const TRegionalSettings& rs, const TProgress& progress);
    // The outcome, then files and bytes downloaded and taken from the previous archive,
    // archive size and duration.
    static std::string Summary(const TRegionalSettings& rs, const TRunSummary& summary);
    // Per mille done for a progress bar; -1 while nothing can be told (nothing found yet).
    static int PerMille(const TProgress& progress);

  private:
    // What the stage does to the files: "Staženo ", "Zabaleno do archivu ", ...
    static const char* Doing(TProgressPhase phase);
};
