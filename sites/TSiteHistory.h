#pragma once

#include <cstdint>
#include <string>
#include <vector>

// How a site's run ended, as the site list shows it.
enum class TSiteResult {
    Done,        // archive written, complete
    Incomplete,  // archive written, but some folders are missing from it
    Failed,      // no archive (failed, stopped, or ended before packing)
};

// One past run of a site.
struct TSiteRun {
    int64_t Time = 0;  // seconds since the epoch, at the end of the run
    TSiteResult Result = TSiteResult::Failed;
    int64_t Files = 0;
    int64_t Bytes = 0;
    int64_t ArchiveBytes = 0;
    int64_t DurationMs = 0;
    std::string ArchivePath;  // empty when the run wrote none
    std::string RecordPath;   // the run's record; empty when none was written
    std::string Reason;       // the failure's text; empty on success

    bool operator==(const TSiteRun&) const = default;
};

// The past runs of one site, in "history.txt" of its settings folder: one line per run, the
// newest last, the last cKept kept. Lines that cannot be read are skipped, so a damaged
// line loses only itself.
class TSiteHistory {
  public:
    static constexpr size_t cKept = 100;

    explicit TSiteHistory(const std::string& configDir);

    std::vector<TSiteRun> Runs() const;
    // The newest run; Time 0 when the site has never run.
    TSiteRun Last() const;
    // The newest run that wrote a complete archive; Time 0 when there is none.
    TSiteRun LastDone() const;
    // Adds a run. Throws EMurnoError (LocalFile) when the file cannot be rewritten.
    void Append(const TSiteRun& run) const;

    // The worst of results: Failed over Incomplete over Done.
    static TSiteResult Worst(TSiteResult a, TSiteResult b);

  private:
    std::string FPath;
};
