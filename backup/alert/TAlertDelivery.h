#pragma once

#include <string>
#include <vector>

#include "sites/TAlert.h"
#include "sites/TSite.h"
#include "sites/TSiteHistory.h"

// The alerts that leave the computer, as the settings ask for them: the site's web address
// after every run, and an e-mail for every alert. A channel that fails is reported back as a
// text, so the run's own result and exit status stay what they were.
class TAlertDelivery {
  public:
    explicit TAlertDelivery(std::string rootConfigDir);

    // After a run of the site: its web address called (with "/fail" unless the archive is
    // complete), and the run's alerts mailed with its summary and record. The texts of the
    // channels that failed.
    std::vector<std::string> AfterRun(const TSite& site, const TSiteRun& run,
                                      const std::vector<TAlert>& alerts) const;
    // Alerts without a run (overdue sites), mailed.
    std::vector<std::string> Mail(const std::vector<TAlert>& alerts) const;

  private:
    std::string FRootConfigDir;
};
