#pragma once

#include <string>

#include "backup/base/TLeftBehind.h"

// What one backup run leaves for whoever started it to branch on (the command line's exit
// status, the window's end of run).
struct TRunResult {
    std::string ArchivePath;    // empty when the run wrote no archive
    std::string LogPath;        // the run's record file; empty when it was not written whole
    std::string LogFailure;     // why the record could not be written; empty when it was
    int UnreadableFolders = 0;  // folders whose listing failed: the archive lacks their files
    int LeftOutFiles = 0;       // files the server refused to send: the archive lacks them
    TLeftOut LeftOut;           // the same, with the first few paths (TRunSummary has them too)
    TDumpLeft DumpLeft;         // a dump the run could not remove from the host
};
