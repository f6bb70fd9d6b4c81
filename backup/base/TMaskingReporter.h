#pragma once

#include <memory>
#include <string>

#include "backup/base/TReporter.h"
#include "backup/base/TSecretMask.h"

// Passes everything on to the reporter it wraps with the run's passwords hidden, so that no
// text a server sent back can carry them to the window, the console or the run's record.
class TMaskingReporter : public TReporter {
  public:
    TMaskingReporter(std::shared_ptr<TReporter> inner, TSecretMask mask);

    void WriteLine(const std::string& message) override;
    void PostSpeed(const std::string& speed) override;
    void SetRunning(bool running) override;
    void PostProgress(const TProgress& progress) override;
    void RunFinished(const TRunSummary& summary) override;
    void ServerNotTrusted(const TServerIdentity& identity) override;
    void Retrying(const TRetryNotice& notice) override { FInner->Retrying(notice); }

  private:
    std::shared_ptr<TReporter> FInner;
    TSecretMask FMask;
};
