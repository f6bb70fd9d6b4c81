/*
 * Waits out a delay in slices of at most 100 ms, checking for an abort before each slice and once
 * after the last.
 */
#include "backup/ftp/TRetryWait.h"

#include <algorithm>
#include <thread>

namespace {

constexpr std::chrono::milliseconds cSlice{100};

}  // namespace

void TRetryWait::Sleep(const TFtpClient& ftp, std::chrono::milliseconds delay) {
    const auto until = std::chrono::steady_clock::now() + delay;
    while (std::chrono::steady_clock::now() < until) {
        ftp.CheckAbort();
        // The last slice is cut to the time left.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
            cSlice, until - std::chrono::steady_clock::now()));
    }
    ftp.CheckAbort();
}
