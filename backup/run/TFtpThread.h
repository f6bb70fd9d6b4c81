#pragma once

#include <memory>

#include "backup/base/TCancel.h"
#include "backup/base/TReporter.h"
#include "backup/run/TRunResult.h"
#include "backup/run/TWorkerOptions.h"
#include "settings/TRegionalSettings.h"
#include "settings/TdmUtils.h"

// The backup worker: a thread of its own (4 MiB stack) for one run, at most one at a time.
// The run itself is TBackupRun.
class TFtpThread {
  public:
    // Takes the one-backup lock and starts the run on a thread that frees itself when the run
    // ends. Throws EBackupRunning while another backup holds the lock, in this process or
    // another.
    static void Start(TdmUtils dmUtils, std::shared_ptr<TReporter> reporter, TRegionalSettings rs,
                      TWorkerOptions options = {}, TCancelPtr cancel = nullptr);
    // Like Start, but waits for the end of the run and returns its result. For unattended
    // use, where nothing else needs the calling thread.
    static TRunResult Run(TdmUtils dmUtils, std::shared_ptr<TReporter> reporter,
                          TRegionalSettings rs, TWorkerOptions options = {},
                          TCancelPtr cancel = nullptr);
};
