#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "backup/base/TProgress.h"
#include "backup/run/TRestoreRun.h"
#include "settings/TRegionalSettings.h"

// The words the window shows around a restore: the plan it asks about, and how it ended.
class TRestoreText {
  public:
    // At most this many file names in the question; the rest are counted.
    static constexpr size_t cShownNames = 30;

    // The archive, the plan's counts (as the command line prints them), the first
    // cShownNames of the names that go up or stay on the host, then the question.
    static std::string PlanQuestion(const std::string& archive,
                                    const std::vector<std::string>& counts,
                                    const std::vector<std::string>& names);
    // Done, done with files left out, failed, or cancelled.
    static TRunOutcome Outcome(const TRestoreResult& result);
    // The outcome, then what went up, where the database as it was is kept and the record.
    static std::string Summary(const TRegionalSettings& rs, const TRestoreResult& result);
};
