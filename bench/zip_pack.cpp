// Packs a folder tree with the program's own packing step, the way a backup run does:
//   bench_zip_pack <source folder> <target folder>          -> prints the archive path
//   bench_zip_pack --split <source folder> <target folder>  -> prints the seconds spent
//       writing the archive and reading it back, measured apart
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "backup/archive/TArchivePacker.h"
#include "backup/archive/TZipReadBack.h"
#include "backup/archive/TZipWriter.h"
#include "common/EMurnoError.h"
#include "common/Paths.h"

namespace {

class TSilentReporter : public TReporter {
  public:
    void WriteLine(const std::string&) override {}
    void PostSpeed(const std::string&) override {}
    void SetRunning(bool) override {}
};

// Depth-first, folder by folder, as the download fills the list.
std::vector<std::string> ListFiles(const std::string& root) {
    std::vector<std::string> list;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        if (e.is_regular_file()) {
            list.push_back(e.path().string());
        }
    }
    std::sort(list.begin(), list.end());
    return list;
}

double Since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int Split(const std::string& source, const std::string& target) {
    const std::string archive = IncludeTrailingDelimiter(target) + "split.zip";
    const auto start = std::chrono::steady_clock::now();
    TZipWriter writer(archive);
    writer.Open();
    for (const std::string& path : ListFiles(source)) {
        const std::string name = path.substr(source.size());
        writer.Append(path, name, name);
    }
    const std::vector<TZipEntry> written = writer.Close();
    const double write = Since(start);
    const auto readStart = std::chrono::steady_clock::now();
    TZipReadBack::Verify(archive, archive, written);
    std::printf("write %.3f read-back %.3f\n", write, Since(readStart));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool split = argc == 4 && std::strcmp(argv[1], "--split") == 0;
    if (argc != 3 && !split) {
        std::fprintf(stderr, "usage: %s [--split] <source folder> <target folder>\n", argv[0]);
        return 2;
    }
    const std::string source = IncludeTrailingDelimiter(argv[split ? 2 : 1]);
    const std::string target = argv[split ? 3 : 2];
    try {
        if (split) {
            return Split(source, target);
        }
        TPackJob job;
        job.TmpDir = source;
        job.TargetDir = target;
        job.AppDataDir = target;
        job.FtpUserName = "bench";
        job.Stamp = "1_1_2025-0_00_00";
        std::vector<std::string> list = ListFiles(source);
        TSilentReporter reporter;
        std::printf("%s\n", TArchivePacker(reporter).Pack(list, job).c_str());
    } catch (const EMurnoError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
