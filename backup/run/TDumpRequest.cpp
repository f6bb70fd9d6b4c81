#include "backup/run/TDumpRequest.h"

#include <utility>

#include "backup/http/EHttpTransportError.h"
#include "backup/run/TDumpReply.h"
#include "backup/run/TErrorHint.h"
#include "common/TText.h"
#include "common/Texts.h"

TDumpRequest::TDumpRequest(TReporter& reporter, THttpOptions options, TCancelPtr cancel)
    : FReporter(reporter), FOptions(std::move(options)), FCancel(std::move(cancel)) {}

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
        body = THttpClient(FOptions, FCancel)
                   .Get(BackupScript + "?zal=" + TText::PercentEncode(BackupPassword));
    } catch (const EHttpTransportError& error) {
        FReporter.ToMainThread(T::cDumpFailed);
        const std::string line = T::DumpError(error.Number(), error.what());
        FReporter.ToMainThread(line);
        // The line keeps its old wording; a person gets the explanation below it.
        if (const std::string hint = TErrorHint::For(error.Kind()); !hint.empty()) {
            FReporter.ToMainThread(hint);
        }
        return TDumpResult::Failed();
    }

    const TDumpReply reply = TDumpReply::Read(body);
    FReporter.ToMainThread(reply.Logged);
    if (!reply.Name.empty()) {
        return TDumpResult::Dump(reply.Name);
    }
    FReporter.ToMainThread(T::cDumpRefused);
    // A completed exchange has no transport error.
    FReporter.ToMainThread(T::DumpError(0, ""));
    FReporter.ToMainThread(TErrorHint::For(TErrorKind::ScriptFailed));
    return TDumpResult::Failed();
}
