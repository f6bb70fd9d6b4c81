/*
 * Removes dump files over FTP, each deletion checked against a fresh listing inside one retried
 * step. RemoveOfRun lists once under retry, picks the files whose names TRunToken ties to the run,
 * then removes each through Remove, which lists again.
 */
#include "backup/run/TDumpRemoval.h"

#include <algorithm>

#include "backup/ftp/TRetry.h"
#include "backup/run/TRunToken.h"

TDumpRemoval::TOutcome TDumpRemoval::Remove(TFtpClient& ftp, const std::string& folder,
                                            const std::string& name, TRetryPolicy policy,
                                            TReporter& reporter) {
    // Survives across attempts: it is set just before Delete, so if the reply to Delete is lost
    // and the retry finds the file gone, the outcome is Removed rather than NotListed.
    bool deleteSent = false;
    return TRetry::Run(ftp, policy, TRetryPolicy::IsTransient, reporter, [&] {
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
    });
}

std::vector<std::string> TDumpRemoval::RemoveOfRun(TFtpClient& ftp, const std::string& folder,
                                                   const std::string& runToken, TRetryPolicy policy,
                                                   TReporter& reporter) {
    std::vector<std::string> found;
    TRetry::Run(ftp, policy, TRetryPolicy::IsTransient, reporter, [&] {
        ftp.ChangeDir(folder);
        ftp.List();
    });
    // Entries still holds the listing from the retried step above. The names are copied out first
    // because each Remove lists again.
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
