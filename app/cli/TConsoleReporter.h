#pragma once

#include <mutex>
#include <ostream>
#include <string>

#include "backup/TReporter.h"
#include "settings/TRegionalSettings.h"

// Log lines of an unattended run, written as they happen: time stamp, ": ", message, with
// the window's rules (an empty message is an empty line; a message of several lines carries
// the stamp only on its first). Speed texts are left out: they would flood a log file.
class TConsoleReporter : public TReporter {
  public:
    TConsoleReporter(std::ostream& out, TRegionalSettings rs);

    void ToMainThread(const std::string& message) override;
    void PostSpeed(const std::string& speed) override;
    void SetRunning(bool running) override;

  private:
    std::mutex FLock;
    std::ostream& FOut;
    TRegionalSettings FRegionalSettings;
};
