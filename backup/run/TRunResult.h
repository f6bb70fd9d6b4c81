#pragma once

#include <string>

// What one backup run leaves for whoever started it to branch on (the command line's exit
// status, the window's end of run).
struct TRunResult {
    std::string ArchivePath;    // empty when the run wrote no archive
    std::string LogPath;        // the run's record file; empty when it could not be written
    int UnreadableFolders = 0;  // folders whose listing failed: the archive lacks their files
    int LeftOutFiles = 0;       // files the server refused to send: the archive lacks them
};
