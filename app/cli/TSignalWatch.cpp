#include "TSignalWatch.h"

#include <unistd.h>
#include <csignal>
#include <ctime>
#include <utility>

TSignalWatch::TSignalWatch(TCancelPtr cancel) : FCancel(std::move(cancel)) {
    sigemptyset(&FSignals);
    for (const int signal : {SIGHUP, SIGINT, SIGTERM}) {
        sigaddset(&FSignals, signal);
    }
    pthread_sigmask(SIG_BLOCK, &FSignals, &FPreviousMask);
    FThread = std::thread([this] { Watch(); });
}

TSignalWatch::~TSignalWatch() {
    FStop = true;
    FThread.join();
    // A signal that came after the watch ended is delivered now, with its usual effect.
    pthread_sigmask(SIG_SETMASK, &FPreviousMask, nullptr);
}

void TSignalWatch::Watch() {
    // The wait is short so that the end of the run need not wait for a signal.
    const timespec wait{0, 100'000'000};
    while (!FStop) {
        const int signal = sigtimedwait(&FSignals, nullptr, &wait);
        if (signal <= 0) {
            continue;
        }
        int none = 0;
        if (FSignal.compare_exchange_strong(none, signal)) {
            FCancel->Request();
        } else {
            EndBy(signal);
        }
    }
}

void TSignalWatch::EndBy(int signal) {
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
    _exit(128 + signal);  // only when the default action did not end the process
}
