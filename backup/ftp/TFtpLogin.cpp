/*
 * Runs the client's Connect inside TRetry::Run, so only failures IsTransientLogin accepts are
 * tried again under the policy.
 */
#include "backup/ftp/TFtpLogin.h"

#include "backup/ftp/TRetry.h"

void TFtpLogin::Connect(TFtpClient& ftp, const std::string& host, const std::string& user,
                        const std::string& password, TRetryPolicy policy, TReporter& reporter) {
    TRetry::Run(ftp, policy, TRetryPolicy::IsTransientLogin, reporter,
                [&] { ftp.Connect(host, user, password); });
}
