#pragma once

#include <cstdint>
#include <functional>

#include "backup/ftp/TFtpClient.h"
#include "backup/base/TReporter.h"
#include "settings/TRegionalSettings.h"

// The average download speed since the start of the measurement, posted as a speed text
// after every batch of received bytes. The clock is injectable so tests need no waiting.
class TSpeedMeter {
  public:
    // Milliseconds on any steady scale.
    using TClock = std::function<int64_t()>;

    TSpeedMeter(TReporter& reporter, const TRegionalSettings& rs, TClock clock = SteadyClock());

    // The measurement starts now.
    void Start();

    // The FTP client's work handlers.
    void FtpWorkBegin(TFtpClient& ASender, TWorkMode AWorkMode, int64_t AWorkCountMax);
    void FtpWork(TFtpClient& ASender, TWorkMode AWorkMode, int64_t AWorkCount);

    static TClock SteadyClock();

  private:
    TReporter& FReporter;
    const TRegionalSettings& FRegional;
    TClock FClock;
    int64_t FSTime = 0;
};
