/*
 * Builds the restore plan's view of the host by walking a remote folder depth-first. Files checks
 * the starting folder once and returns an empty list when the server refuses it; otherwise
 * ListInto lists each folder under the retry policy and recurses into its subfolders on the same
 * session. Every file is named by its path below the starting folder.
 */
#include "backup/restore/TRemoteListing.h"

#include "backup/ftp/TFtpFailureKind.h"
#include "backup/ftp/TRetry.h"
#include "common/EMurnoError.h"

namespace {

// Turns a listing's precision into seconds of slack for the comparison in the plan: a listing to
// the minute may cut off up to 59 seconds, one to the day is allowed two days.
std::time_t PrecisionOf(TTimePrecision precision) {
    switch (precision) {
        case TTimePrecision::None:
        case TTimePrecision::Second:
            return 0;
        case TTimePrecision::Minute:
            return 59;
        case TTimePrecision::Day:
            // A listing without a zone is read as UTC: a day and the zone's hours apart.
            return 2 * 86400;
    }
    return 0;
}

void ListInto(TFtpClient& ftp, const std::string& folder, const std::string& below,
              TRetryPolicy& policy, TReporter& reporter, std::vector<TRestoreFile>& files) {
    // The change of folder and the listing are retried together, so a retry on a new connection
    // lists the right folder again.
    TRetry::Run(ftp, policy, TRetryPolicy::IsTransient, reporter, [&] {
        ftp.ChangeDir(folder + below);
        ftp.List();
        return 0;
    });
    // Copied before the loop, because the recursive calls run further listings on the same
    // session.
    const std::vector<TListingEntry> entries = ftp.Entries();
    for (const TListingEntry& entry : entries) {
        if (entry.Name == "." || entry.Name == "..") {
            continue;
        }
        if (entry.Kind == TEntryKind::Folder) {
            ListInto(ftp, folder, below + entry.Name + "/", policy, reporter, files);
        } else if (entry.Kind == TEntryKind::File) {
            TRestoreFile file;
            file.Name = below + entry.Name;
            // A negative size is counted as 0.
            file.Size = entry.Size < 0 ? 0 : static_cast<std::uint64_t>(entry.Size);
            file.Mode = entry.Mode;
            // With no known time, Time stays empty and the plan compares only sizes.
            if (entry.Precision != TTimePrecision::None) {
                file.Time = static_cast<std::time_t>(entry.Time);
                file.Precision = PrecisionOf(entry.Precision);
            }
            files.push_back(std::move(file));
        }
    }
}

}  // namespace

std::vector<TRestoreFile> TRemoteListing::Files(TFtpClient& ftp, const std::string& folder,
                                                TRetryPolicy policy, TReporter& reporter) {
    try {
        ftp.ChangeDir(folder);
    } catch (const EMurnoError& error) {
        // Only a refusal of this one folder means it holds nothing; any other failure ends the
        // listing.
        if (TFtpFailureKind::IsRefusalOfOne(error.Kind())) {
            return {};  // made by the upload
        }
        throw;
    }
    std::vector<TRestoreFile> files;
    ListInto(ftp, folder, "", policy, reporter, files);
    return files;
}
