#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

// A file of the archive or of the host's listing, named by its path below the web folder
// ("a/b.php").
struct TRestoreFile {
    std::string Name;
    std::uint64_t Size = 0;
    std::optional<std::time_t> Time;  // when the server last changed it, where known
    // How coarse Time is, in seconds: a listing to the minute or the day cuts the rest off.
    std::time_t Precision = 0;
    int Mode = -1;  // the permission bits on the host, where its listing gives them
};

// What a restore of the files will do, shown before anything is touched: which files of the
// archive go up (new on the host, or different from it) and which are already there; which
// files of the host the archive does not hold (they stay); and the archive's database dump,
// which is loaded into the database instead of being uploaded among the files.
struct TRestorePlan {
    std::vector<std::string> New;
    std::vector<std::string> Different;
    std::vector<std::string> Identical;
    std::vector<std::string> OnlyOnHost;
    std::optional<std::string> Dump;

    // dumpFolder: the dump folder below the web folder ("zalohy-db"), empty when it lies
    // outside. all: every file goes up, whatever the host holds. The lists are sorted.
    static TRestorePlan Make(const std::vector<TRestoreFile>& archive,
                             const std::vector<TRestoreFile>& host, const std::string& dumpFolder,
                             bool all);
};
