#pragma once

#include <atomic>
#include <mutex>
#include <ostream>
#include <string>

#include "backup/base/TReporter.h"
#include "settings/TRegionalSettings.h"

// Log lines of an unattended run, written as they happen: time stamp, ": ", message, with
// the window's rules (an empty message is an empty line; a message of several lines carries
// the stamp only on its first) and control bytes escaped. Lines that report a failure go to
// the error stream too, so that "murno-backup > log" under cron still mails the reason.
// Speed texts are left out: they would flood a log file. On a terminal, packing shows how far
// it is on a status line of its own, rewritten in place and cleared before the next log line.
class TConsoleReporter : public TReporter {
  public:
    // errIsOut: both streams reach the same file (a terminal, "2>&1"), so a failure is
    // written once. quiet: nothing on out, failures on err only. statusLine: out is a
    // terminal that may show the packing progress.
    TConsoleReporter(std::ostream& out, std::ostream& err, bool errIsOut, bool quiet,
                     TRegionalSettings rs, bool statusLine = false);

    void WriteLine(const std::string& message) override;
    void PostSpeed(const std::string& speed) override;
    void SetRunning(bool running) override;
    void PostProgress(const TProgress& progress) override;
    void ServerNotTrusted(const TServerIdentity& identity) override;
    // What the run left on the host or out of its archive, as its last lines.
    void RunFinished(const TRunSummary& summary) override;
    // The run failed because the server's identity is not trusted.
    bool MetUntrustedServer() const { return FUntrusted; }

    // A line of the command line's own, written like a log line: on out unless quiet, and
    // on err as well when it reports a failure.
    void Note(const std::string& message, bool failure);

  private:
    void Write(const std::string& message, bool failure);

    std::mutex FLock;
    std::ostream& FOut;
    std::ostream& FErr;
    bool FErrIsOut;
    bool FQuiet;
    bool FStatusLine;
    bool FStatusShown = false;
    TRegionalSettings FRegionalSettings;
    std::atomic<bool> FUntrusted{false};
    bool FFailing = false;  // a run's failure was reported: its remaining lines go to err too
};
