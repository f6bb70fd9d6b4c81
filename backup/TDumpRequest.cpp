/*
 * Asks the site's backup script for a database dump over HTTP and reads the dump file's name from
 * the reply. An empty script skips the stage, and a transport error logs its number and text and
 * fails. Otherwise the reply is logged line by line and accepted only as a single valid file name;
 * anything else is logged as a refusal.
 */
#include "backup/TDumpRequest.h"

#include <utility>

#include "backup/EHttpTransportError.h"
#include "common/TText.h"
#include "common/Texts.h"

TDumpRequest::TDumpRequest(const TdmUtils& dmUtils, TReporter& reporter, THttpOptions options)
    : FdmUtils(dmUtils), FReporter(reporter), FOptions(std::move(options)) {}

TDumpResult TDumpRequest::DoDatabaseBackup(const std::string& BackupScript,
                                           const std::string& BackupPassword) {
    namespace T = Texts::Backup;
    if (BackupScript.empty()) {
        FReporter.ToMainThread(T::cDumpNoScript);
        FReporter.ToMainThread(T::cDumpSkipped);
        return TDumpResult::Skipped();
    }

    FReporter.ToMainThread(T::cDumpWaiting);

    std::string body;
    try {
        // Encoded, a blank, "&", "#", "+" or a line break in the password can neither cut
        // the query short nor add to the request.
        body = THttpClient(FOptions).Get(BackupScript + "?zal=" + TText::PercentEncode(BackupPassword));
    } catch (const EHttpTransportError& error) {
        FReporter.ToMainThread(T::cDumpFailed);
        FReporter.ToMainThread(T::DumpError(error.Number(), error.what()));
        return TDumpResult::Failed();
    }

    std::string reply;
    for (const std::string& line : TText::SplitLines(body)) {
        reply += line + "\r\n";
    }
    FReporter.ToMainThread(reply);

    std::string name = reply;
    while (!name.empty() && (name.back() == '\r' || name.back() == '\n')) {
        name.pop_back();
    }
    // Example: a reply "dump.sql\r\n" gives "dump.sql"; a reply of two lines, or a name that
    // TdmUtils rejects, is a refusal.
    if (name.find_first_of("\r\n") == std::string::npos && TdmUtils::IsValidFileName(name)) {
        return TDumpResult::Dump(name);
    }
    FReporter.ToMainThread(T::cDumpRefused);
    // A completed exchange has no transport error.
    FReporter.ToMainThread(T::DumpError(0, ""));
    return TDumpResult::Failed();
}
