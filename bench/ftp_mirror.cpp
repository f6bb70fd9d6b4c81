// Mirrors a remote folder with the program's own FTP stage and prints the wall time.
// Usage: bench_ftp_mirror host[:port] user password remoteDir localDir [connections]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "backup/ftp/TFtpDownload.h"
#include "common/EMurnoError.h"

namespace {

// Counts what the window would show; the speed posts are kept cheap on purpose so the
// figure measures the transfer, not a terminal.
class TCountingReporter : public TReporter {
  public:
    void WriteLine(const std::string&) override { ++Lines; }
    void PostSpeed(const std::string& speed) override {
        ++Speeds;
        LastSpeed = speed;
    }
    void SetRunning(bool) override {}
    long Lines = 0;
    long Speeds = 0;
    std::string LastSpeed;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6 && argc != 7) {
        std::fprintf(stderr,
                     "usage: %s host[:port] user password remoteDir localDir [connections]\n",
                     argv[0]);
        return 2;
    }
    TFtpClient ftp;
    TCountingReporter reporter;
    TRegionalSettings rs;
    std::vector<std::string> files;
    TRunSettings settings;
    settings.FtpAddress = argv[1];
    settings.FtpUserName = argv[2];
    settings.FtpPassword = argv[3];
    settings.FtpDir = argv[4];
    if (argc == 7) {
        settings.FtpConnections = std::atoi(argv[6]);
    }
    const auto start = std::chrono::steady_clock::now();
    try {
        TFtpDownload(ftp, reporter, rs, files).Run(settings, argv[5]);
        ftp.Disconnect();
    } catch (const EMurnoError& e) {
        std::fprintf(stderr, "Kritická chyba: %s\n", e.what());
        return 1;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%.2f s, %zu files, %ld log lines, %ld speed posts, last %s\n", seconds,
                files.size(), reporter.Lines, reporter.Speeds, reporter.LastSpeed.c_str());
    return 0;
}
