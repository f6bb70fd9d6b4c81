// Packs a folder tree with the program's own packing step, the way a backup run does:
// bench_zip_pack <source folder> <target folder>  ->  prints the archive path.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "backup/TArchivePacker.h"
#include "common/EMurnoError.h"
#include "common/Paths.h"

namespace {

class TSilentReporter : public TReporter {
  public:
    void ToMainThread(const std::string&) override {}
    void PostSpeed(const std::string&) override {}
    void SetRunning(bool) override {}
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <source folder> <target folder>\n", argv[0]);
        return 2;
    }
    TPackJob job;
    job.TmpDir = IncludeTrailingDelimiter(argv[1]);
    job.TargetDir = argv[2];
    job.AppDataDir = argv[2];
    job.FtpUserName = "bench";
    job.Stamp = "1_1_2025-0_00_00";

    // Depth-first, folder by folder, as the download fills the list.
    std::vector<std::string> list;
    for (const auto& e : std::filesystem::recursive_directory_iterator(job.TmpDir)) {
        if (e.is_regular_file()) {
            list.push_back(e.path().string());
        }
    }
    std::sort(list.begin(), list.end());
    try {
        TSilentReporter reporter;
        std::printf("%s\n", TArchivePacker(reporter).Pack(list, job).c_str());
    } catch (const EMurnoError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
