#include "backup/run/TDumpRequest.h"

#include <utility>
#include <vector>

#include "backup/base/TSecretMask.h"
#include "backup/http/EHttpTransportError.h"
#include "backup/http/THttpPage.h"
#include "backup/run/EDumpFailed.h"
#include "backup/run/TDumpReply.h"
#include "backup/run/TErrorHint.h"
#include "common/TText.h"
#include "common/Texts.h"

namespace {

// The script answered, but named no dump; shown after what it answered.
EDumpFailed Refused(std::vector<std::string> answered) {
    answered.push_back(Texts::Backup::cDumpRefused);
    answered.push_back(TErrorHint::For(TErrorKind::ScriptFailed));
    return EDumpFailed(TErrorKind::ScriptFailed, Texts::Backup::cDumpRefused, std::move(answered));
}

}  // namespace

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
    THttpReply reply;
    try {
        // Encoded, a blank, "&", "#", "+" or a line break in the password can neither cut
        // the query short nor add to the request.
        reply = THttpClient(FOptions, FCancel)
                    .Get(BackupScript + "?zal=" + TText::PercentEncode(BackupPassword) +
                         (runToken.empty() ? "" : "&run=" + runToken));
    } catch (const EHttpTransportError& error) {
        const std::string text = mask.Masked(T::DumpError(error.what()));
        throw EDumpFailed(error.Kind(), text,
                          {T::cDumpFailed, TErrorHint::Explained(text, error.Kind())});
    }

    // Masked before anything is taken from it, so that no cut can leave part of a password.
    reply.Reason = mask.Masked(reply.Reason);
    reply.Body = mask.Masked(reply.Body);
    if (reply.IsError() && !TDumpReply::IsPasswordRefusal(reply)) {
        const std::string text = T::ScriptAnsweredError(reply.Status, TText::OneLine(reply.Reason),
                                                        THttpPage::Title(reply.Body));
        throw EDumpFailed(TErrorKind::ScriptFailed, text, {T::cDumpFailed, text});
    }
    if (THttpPage::IsHtml(reply.Body)) {
        throw Refused({T::ScriptAnsweredPage(THttpPage::Title(reply.Body))});
    }
    const TDumpReply dump = TDumpReply::Read(reply.Body);
    FReporter.WriteLine(mask.Masked(dump.Logged));
    if (!dump.Name.empty()) {
        return TDumpResult::Dump(dump.Name);
    }
    throw Refused({});
}
