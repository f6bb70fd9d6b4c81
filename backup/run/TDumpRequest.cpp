#include "backup/run/TDumpRequest.h"

#include <utility>

#include "backup/base/TSecretMask.h"
#include "backup/http/EHttpTransportError.h"
#include "backup/http/THttpPage.h"
#include "backup/run/TDumpReply.h"
#include "backup/run/TErrorHint.h"
#include "common/TText.h"
#include "common/Texts.h"

TDumpRequest::TDumpRequest(TReporter& reporter, THttpOptions options, TCancelPtr cancel)
    : FReporter(reporter), FOptions(std::move(options)), FCancel(std::move(cancel)) {}

TDumpResult TDumpRequest::DoDatabaseBackup(const std::string& BackupScript,
                                           const std::string& BackupPassword,
                                           const std::string& runToken) {
    namespace T = Texts::Backup;
    if (BackupScript.empty()) {
        FReporter.WriteLine(T::cDumpNoScript);
        FReporter.WriteLine(T::cDumpSkipped);
        return TDumpResult::Skipped();
    }

    FReporter.WriteLine(T::cDumpWaiting);
    // The reply may quote the request; nothing of it is shown with the password in it.
    TSecretMask mask;
    mask.AddSecret(BackupPassword);
    const auto report = [this, &mask](const std::string& line) {
        FReporter.WriteLine(mask.Masked(line));
    };
    THttpReply reply;
    try {
        // Encoded, a blank, "&", "#", "+" or a line break in the password can neither cut
        // the query short nor add to the request.
        reply = THttpClient(FOptions, FCancel)
                    .Get(BackupScript + "?zal=" + TText::PercentEncode(BackupPassword) +
                         (runToken.empty() ? "" : "&run=" + runToken));
    } catch (const EHttpTransportError& error) {
        report(T::cDumpFailed);
        report(TErrorHint::Explained(T::DumpError(error.what()), error.Kind()));
        return TDumpResult::Failed();
    }

    // Masked before anything is taken from it, so that no cut can leave part of a password.
    reply.Reason = mask.Masked(reply.Reason);
    reply.Body = mask.Masked(reply.Body);
    if (reply.IsError() && !TDumpReply::IsPasswordRefusal(reply)) {
        report(T::cDumpFailed);
        report(T::ScriptAnsweredError(reply.Status, TText::OneLine(reply.Reason),
                                      THttpPage::Title(reply.Body)));
        return TDumpResult::Failed();
    }
    if (THttpPage::IsHtml(reply.Body)) {
        report(T::ScriptAnsweredPage(THttpPage::Title(reply.Body)));
        report(T::cDumpRefused);
        report(TErrorHint::For(TErrorKind::ScriptFailed));
        return TDumpResult::Failed();
    }
    const TDumpReply dump = TDumpReply::Read(reply.Body);
    report(dump.Logged);
    if (!dump.Name.empty()) {
        return TDumpResult::Dump(dump.Name);
    }
    report(T::cDumpRefused);
    report(TErrorHint::For(TErrorKind::ScriptFailed));
    return TDumpResult::Failed();
}
