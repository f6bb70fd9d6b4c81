#include "backup/run/TDumpRemoval.h"

#include <algorithm>

#include "backup/ftp/TRetryWait.h"
#include "backup/run/TRunToken.h"
#include "common/EMurnoError.h"
#include "common/Texts.h"

TDumpRemoval::TOutcome TDumpRemoval::Remove(TFtpClient& ftp, const std::string& folder,
                                            const std::string& name, TRetryPolicy policy,
                                            TReporter& reporter) {
    const TRetryPolicy::TKey removal{0, 0};
    bool deleteSent = false;
    for (;;) {
        try {
            ftp.ChangeDir(folder);
            ftp.List();
            const auto& entries = ftp.Entries();
            const bool listed = std::any_of(entries.begin(), entries.end(), [&](const auto& entry) {
                return entry.Kind == TEntryKind::File && entry.Name == name;
            });
            if (!listed) {
                return deleteSent ? TOutcome::Removed : TOutcome::NotListed;
            }
            deleteSent = true;
            ftp.Delete(name);
            return TOutcome::Removed;
        } catch (const EMurnoError& error) {
            const auto delay =
                policy.AfterFailure(removal, TRetryPolicy::IsTransient(error.Kind()));
            if (!delay) {
                throw;
            }
            reporter.WriteLine(Texts::Backup::Retrying(error.what(), policy.NextAttempt(removal),
                                                       policy.MaxAttempts()));
            TRetryWait::Sleep(ftp, *delay);
        }
    }
}

std::vector<std::string> TDumpRemoval::RemoveOfRun(TFtpClient& ftp, const std::string& folder,
                                                   const std::string& runToken, TRetryPolicy policy,
                                                   TReporter& reporter) {
    std::vector<std::string> found;
    const TRetryPolicy::TKey listing{0, 0};
    for (;;) {
        try {
            ftp.ChangeDir(folder);
            ftp.List();
            break;
        } catch (const EMurnoError& error) {
            const auto delay =
                policy.AfterFailure(listing, TRetryPolicy::IsTransient(error.Kind()));
            if (!delay) {
                throw;
            }
            reporter.WriteLine(Texts::Backup::Retrying(error.what(), policy.NextAttempt(listing),
                                                       policy.MaxAttempts()));
            TRetryWait::Sleep(ftp, *delay);
        }
    }
    for (const auto& entry : ftp.Entries()) {
        if (entry.Kind == TEntryKind::File && TRunToken::NamesDumpOf(entry.Name, runToken)) {
            found.push_back(entry.Name);
        }
    }
    std::vector<std::string> removed;
    for (const std::string& name : found) {
        if (Remove(ftp, folder, name, policy, reporter) == TOutcome::Removed) {
            removed.push_back(name);
        }
    }
    return removed;
}
