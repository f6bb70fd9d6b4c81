#pragma once

#include <cstdint>
#include <string>

#include "backup/base/TLeftBehind.h"

// Which stage of a run the progress belongs to.
enum class TProgressPhase {
    Download,  // files and bytes received of those the walk has found so far
    Packing,   // files and bytes packed of those downloaded
    Upload,    // files and bytes a restore put onto the host of those its plan chose
};

// One snapshot of a run's progress, as the reporter receives it.
struct TProgress {
    TProgressPhase Phase = TProgressPhase::Download;
    int64_t FilesDone = 0;
    int64_t FilesFound = 0;
    int64_t BytesDone = 0;
    int64_t BytesFound = 0;
    // The walk is over: FilesFound and BytesFound are the totals, so a time left can be told.
    bool TotalKnown = false;
    // Bytes a second over the last few hundred milliseconds; 0 before the first measurement.
    double BytesPerSecond = 0;
    // Files the download copies from the previous archive instead of fetching them: counted
    // in FilesDone and, with their bytes, in BytesFound, but never in BytesDone.
    int64_t ReusedFiles = 0;
    int64_t ReusedBytes = 0;
};

// How a run ended.
enum class TRunOutcome {
    Success,
    Failure,
    Cancelled,
    Incomplete,  // ended without an error but without an archive (the dump step stopped it)
    Partial,     // wrote the archive, but some folders could not be read and are missing
};

// What the window shows when a run has ended.
struct TRunSummary {
    TRunOutcome Outcome = TRunOutcome::Failure;
    int64_t Files = 0;        // downloaded files
    int64_t Bytes = 0;        // downloaded bytes
    int64_t ReusedFiles = 0;  // files copied from the previous archive
    int64_t ReusedBytes = 0;
    std::string ArchivePath;   // empty when the run wrote none
    int64_t ArchiveBytes = 0;  // size of the archive on disk
    int64_t DurationMs = 0;    // from the start of the run to the end of its clean-up
    std::string Reason;        // the failure's text; empty on success
    std::string LogFailure;    // why the run's record could not be written; empty when it was
    TDumpLeft DumpLeft;        // a dump the run could not remove from the host
    TLeftOut LeftOut;          // what the archive lacks (the log names each)
};
