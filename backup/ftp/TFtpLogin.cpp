#include "backup/ftp/TFtpLogin.h"

#include "backup/ftp/TRetryWait.h"
#include "common/EMurnoError.h"
#include "common/Texts.h"

void TFtpLogin::Connect(TFtpClient& ftp, const std::string& host, const std::string& user,
                        const std::string& password, TRetryPolicy policy, TReporter& reporter) {
    const TRetryPolicy::TKey login{0, 0};
    for (;;) {
        try {
            ftp.Connect(host, user, password);
            return;
        } catch (const EMurnoError& error) {
            const auto delay =
                policy.AfterFailure(login, TRetryPolicy::IsTransientLogin(error.Kind()));
            if (!delay) {
                throw;
            }
            reporter.WriteLine(Texts::Backup::Retrying(error.what(), policy.NextAttempt(login),
                                                       policy.MaxAttempts()));
            TRetryWait::Sleep(ftp, *delay);
        }
    }
}
