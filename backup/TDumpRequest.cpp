#include "backup/TDumpRequest.h"

#include <utility>

#include "backup/EHttpTransportError.h"
#include "backup/TErrorHint.h"
#include "common/TText.h"
#include "common/Texts.h"

TDumpRequest::TDumpRequest(const TdmUtils& dmUtils, TReporter& reporter, THttpOptions options,
                           TCancelPtr cancel)
    : FdmUtils(dmUtils),
      FReporter(reporter),
      FOptions(std::move(options)),
      FCancel(std::move(cancel)) {}

bool TDumpRequest::IsDumpName(const std::string& name) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    return name.find_first_of("\r\n") == std::string::npos && TdmUtils::IsValidFileName(name) &&
           name != "." && name != ".." && !blank(name.front()) && !blank(name.back());
}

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
        // The specified line stays as it is; a person gets the explanation below it.
        if (const std::string hint = TErrorHint::For(line); !hint.empty()) {
            FReporter.ToMainThread(hint);
        }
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
    if (IsDumpName(name)) {
        return TDumpResult::Dump(name);
    }
    FReporter.ToMainThread(T::cDumpRefused);
    // A completed exchange has no transport error.
    FReporter.ToMainThread(T::DumpError(0, ""));
    FReporter.ToMainThread(TErrorHint::For(T::DumpError(0, "")));
    return TDumpResult::Failed();
}
