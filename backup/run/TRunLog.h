#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "backup/base/TReporter.h"
#include "settings/TRegionalSettings.h"

// The record of one run: every log message goes on to the reporter it wraps (window or
// console) and into "<data folder>/logs/<user>-<stamp>.log", written as the console writes
// it (stamped, control bytes escaped) and flushed per message, so a run that is killed keeps
// its record up to that moment. The user's last cKept records stay, older ones are removed.
// The logs folder is the owner's only (0700), and so is each record (0600): a record holds
// the site's names and paths. A record that stops taking lines is reported through the
// inner reporter once and remembered (Failure), so the run's end can say so.
class TRunLog : public TReporter {
  public:
    static constexpr int cKept = 100;

    // Opens the record; one that cannot be written is reported through `inner` once and the
    // run goes on without it.
    TRunLog(std::shared_ptr<TReporter> inner, const std::string& appDataDir,
            const std::string& user, const std::string& stamp, TRegionalSettings rs);

    ~TRunLog() override;

    // The record's path; empty when it could not be opened.
    const std::string& Path() const { return FPath; }
    // Why the record could not be opened or written; empty while every line went in.
    std::string Failure() const;
    // True when the record holds at least one line and none failed.
    bool Written() const;

    void WriteLine(const std::string& message) override;
    void PostSpeed(const std::string& speed) override;
    void SetRunning(bool running) override;
    void PostProgress(const TProgress& progress) override { FInner->PostProgress(progress); }
    void RunFinished(const TRunSummary& summary) override { FInner->RunFinished(summary); }
    void ServerNotTrusted(const TServerIdentity& identity) override {
        FInner->ServerNotTrusted(identity);
    }
    void Retrying(const TRetryNotice& notice) override { FInner->Retrying(notice); }

    // The folder of the records below the data folder.
    static std::string Folder(const std::string& appDataDir);

  private:
    std::shared_ptr<TReporter> FInner;
    TRegionalSettings FRegionalSettings;
    // Caller holds FLock: closes the record, keeps why and returns it for the caller to say.
    std::string Fail(const std::string& path, int error);

    mutable std::mutex FLock;
    int FHandle = -1;
    std::string FPath;
    std::string FFailure;
    int64_t FBytes = 0;
};
