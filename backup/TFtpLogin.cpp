/*
 * Connects with retries. Each failed attempt is classed as transient or not, and the retry policy
 * either gives a delay or ends the attempts. A retry is announced with its attempt number and the
 * maximum before the wait begins.
 */
#include "backup/TFtpLogin.h"

#include <chrono>
#include <thread>

#include "common/EMurnoError.h"
#include "common/Texts.h"

namespace {

constexpr std::chrono::milliseconds cSlice{100};

}  // namespace

void TFtpLogin::Connect(TFtpClient& ftp, const std::string& host, const std::string& user,
                        const std::string& password, TRetryPolicy policy, TReporter& reporter) {
    // One fixed key for the login, so that all attempts count against the same budget.
    const TRetryPolicy::TKey login{0, 0};
    for (;;) {
        try {
            ftp.Connect(host, user, password);
            return;
        } catch (const EMurnoError& error) {
            const bool transient = TRetryPolicy::IsTransientLogin(ftp.LastFailure(), error.what());
            const auto delay = policy.AfterFailure(login, transient);
            if (!delay) {
                // With no delay left, the original error is rethrown unchanged.
                throw;
            }
            reporter.ToMainThread(Texts::Backup::Retrying(error.what(), policy.NextAttempt(login),
                                                          policy.MaxAttempts()));
            const auto until = std::chrono::steady_clock::now() + *delay;
            // Waits in slices of at most 100 ms, so an abort is noticed during a long delay.
            while (std::chrono::steady_clock::now() < until) {
                ftp.CheckAbort();
                std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                    cSlice, until - std::chrono::steady_clock::now()));
            }
        }
    }
}
