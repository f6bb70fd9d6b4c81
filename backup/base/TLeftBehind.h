#pragma once

#include <cstddef>
#include <string>
#include <vector>

// What a run's archive lacks, as its log named it: the first few paths for the end of the run
// (the log has them all) and how many in all.
struct TLeftOut {
    static constexpr size_t cNamedAtMost = 5;

    std::vector<std::string> Named;  // remote paths in the log's order; folders end with "/"
    int Folders = 0;                 // folders whose listing failed
    int Files = 0;                   // files the server did not send

    void Add(const std::string& path, bool folder);
    int Count() const { return Folders + Files; }
    bool operator==(const TLeftOut&) const = default;
};

// A dump of the database that the run could not remove from the host.
struct TDumpLeft {
    bool Left = false;
    std::string Name;    // empty when no reply named it (the script did not answer)
    std::string Folder;  // the host's folder of dumps; empty when the settings name none
    bool operator==(const TDumpLeft&) const = default;
};

// The end of a run says both in words: the window's summary and the command line's last lines.
class TLeftBehindText {
  public:
    // One line for each that is there; none for a run that left nothing behind.
    static std::vector<std::string> Lines(const TDumpLeft& dump, const TLeftOut& leftOut);
};
