#pragma once

#include <string>
#include <utility>
#include <vector>

#include "backup/base/TReporter.h"
#include "backup/http/THttpClient.h"

// What the dump request came to: the name of the dump file the script wrote, or no request at
// all (no script configured).
struct TDumpResult {
    enum class TKind { Dump, Skipped };

    TKind Kind = TKind::Skipped;
    std::string Name;  // the dump file's name; empty unless Kind is Dump

    static TDumpResult Dump(std::string name) { return {TKind::Dump, std::move(name)}; }
    static TDumpResult Skipped() { return {TKind::Skipped, ""}; }
    bool operator==(const TDumpResult&) const = default;
};

// The first stage of a backup run: asks the site's script to dump the database and learns
// the dump file's name from its reply.
class TDumpRequest {
  public:
    // A cancel request ends the wait for the script with ECancelled.
    explicit TDumpRequest(TReporter& reporter, THttpOptions options = {},
                          TCancelPtr cancel = nullptr);

    // Logs every step up to the script's reply; a failure throws EDumpFailed, which carries
    // the lines that tell it. The password is in clear. A runToken (TRunToken) is sent along for
    // the script to end the dump's name with; a script that does not know it ignores it.
    TDumpResult DoDatabaseBackup(const std::string& BackupScript, const std::string& BackupPassword,
                                 const std::string& runToken = "");

  private:
    TReporter& FReporter;
    THttpOptions FOptions;
    TCancelPtr FCancel;
};
