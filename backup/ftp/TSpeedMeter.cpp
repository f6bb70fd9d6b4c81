/*
 * Measures average speed from one start time. Construction and each transfer's begin reset it, and
 * each progress call divides the bytes so far by the time since.
 */
#include "backup/ftp/TSpeedMeter.h"

#include <chrono>

#include "settings/TTextFormat.h"

TSpeedMeter::TSpeedMeter(TReporter& reporter, const TRegionalSettings& rs, TClock clock)
    : FReporter(reporter), FRegional(rs), FClock(std::move(clock)) {
    Start();
}

TSpeedMeter::TClock TSpeedMeter::SteadyClock() {
    return [] {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    };
}

void TSpeedMeter::Start() {
    FSTime = FClock();
}

void TSpeedMeter::FtpWorkBegin(TFtpClient&, TWorkMode, int64_t) {
    Start();
}

void TSpeedMeter::FtpWork(TFtpClient&, TWorkMode, int64_t AWorkCount) {
    const int64_t elapsedMs = FClock() - FSTime;
    // Within the first millisecond (or after the clock went back) there is no average yet.
    if (elapsedMs <= 0) {
        return;
    }
    const double DLTime = static_cast<double>(elapsedMs) / 1000.0;
    // Gives KiB per second from the running total: 2048000 bytes after 2000 ms gives 2000 / 2 =
    // 1000.
    const double AverageSpeed = (static_cast<double>(AWorkCount) / 1024.0) / DLTime;
    FReporter.PostSpeed(TTextFormat::SpeedText(FRegional, AverageSpeed));
}
