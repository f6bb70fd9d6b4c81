#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "backup/base/TReporter.h"

// Keeps every log line and speed text a worker posts, safe to read from another thread.
class TRecordingReporter : public TReporter {
  public:
    void WriteLine(const std::string& message) override;
    void PostSpeed(const std::string& speed) override;
    void SetRunning(bool running) override;
    void PostProgress(const TProgress& progress) override;
    void RunFinished(const TRunSummary& summary) override;
    void ServerNotTrusted(const TServerIdentity& identity) override;
    void Retrying(const TRetryNotice& notice) override;

    std::vector<std::string> Lines() const;
    std::vector<std::string> Speeds() const;
    std::vector<bool> RunningChanges() const;
    std::vector<TProgress> Progress() const;
    std::vector<TRunSummary> Summaries() const;
    std::vector<TServerIdentity> Untrusted() const;
    std::vector<TRetryNotice> Retries() const;
    // All lines joined with "\n", for readable assertion messages.
    std::string Log() const;
    // The lines that begin with prefix, in order.
    std::vector<std::string> LinesStartingWith(const std::string& prefix) const;
    // The line just before the first one that begins with prefix; empty when there is none.
    std::string LineBeforeFirst(const std::string& prefix) const;

  private:
    mutable std::mutex FLock;
    std::vector<std::string> FLines;
    std::vector<std::string> FSpeeds;
    std::vector<bool> FRunning;
    std::vector<TProgress> FProgress;
    std::vector<TRunSummary> FSummaries;
    std::vector<TServerIdentity> FUntrusted;
    std::vector<TRetryNotice> FRetries;
};
