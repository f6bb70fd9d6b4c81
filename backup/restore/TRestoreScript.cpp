/*
 * Sends the restore requests to the dump script as POST forms and turns each reply into a result.
 * Every request goes through Ask, which adds the password, parses the body and maps an error field
 * to an EMurnoError. Progress and LoadStep share ProgressOf to read the dump's offset and size.
 */
#include "backup/restore/TRestoreScript.h"

#include <charconv>
#include <utility>

#include "common/EMurnoError.h"
#include "common/TText.h"
#include "common/Texts.h"

namespace {

// Each field starts with "&", so it can follow the form's leading "murno=..." part.
std::string Field(const std::string& name, const std::string& value) {
    return "&" + name + "=" + TText::PercentEncode(value);
}

}  // namespace

TRestoreScript::TRestoreScript(std::string url, std::string password, THttpOptions options,
                               TCancelPtr cancel)
    : FUrl(std::move(url)),
      FPassword(std::move(password)),
      FOptions(std::move(options)),
      FCancel(std::move(cancel)) {}

long long TRestoreScript::MaxExecutionTime() {
    const TRestoreReply reply = Ask("murno=info");
    // A missing or negative limit is as unusable as an unreadable one.
    const auto limit = reply.Number("max_execution_time");
    if (!limit) {
        throw EMurnoError(TErrorKind::Protocol, Texts::Restore::cScriptReplyUnusable);
    }
    return *limit;
}

TLoadProgress TRestoreScript::Progress(const std::string& file) {
    return ProgressOf(Ask("murno=info" + Field("file", file)));
}

TLoadProgress TRestoreScript::LoadStep(const std::string& file, double budgetSeconds) {
    // to_chars ignores the locale: a decimal comma would not be a number to PHP.
    char budget[32];
    // With one decimal place, 2.5 is sent as "2.5". Should the conversion fail, the budget field
    // goes up empty.
    const auto written =
        std::to_chars(budget, budget + sizeof budget, budgetSeconds, std::chars_format::fixed, 1);
    const TRestoreReply reply =
        Ask("murno=load" + Field("file", file) +
            Field("budget", std::string(budget, written.ec == std::errc() ? written.ptr : budget)));
    TLoadProgress progress = ProgressOf(reply);
    // The script's own "done" field replaces the Done that ProgressOf derived from offset and
    // size.
    progress.Done = reply.Text("done") == "1";
    return progress;
}

void TRestoreScript::Finish(const std::string& file) {
    if (Ask("murno=finish" + Field("file", file)).Text("finished") != "1") {
        throw EMurnoError(TErrorKind::Protocol, Texts::Restore::cScriptReplyUnusable);
    }
}

TRestoreReply TRestoreScript::Ask(const std::string& form) {
    namespace T = Texts::Restore;
    // Each request uses a fresh client with the same options and cancel.
    const std::string body =
        THttpClient(FOptions, FCancel).Post(FUrl, form + Field("zal", FPassword)).Body;
    const auto reply = TRestoreReply::Read(body);
    // A body without the head is taken as a script that does not know restore requests.
    if (!reply) {
        throw EMurnoError(TErrorKind::ScriptFailed, T::cOlderScript);
    }
    const std::string error = reply->Text("error");
    if (error.empty()) {
        return *reply;
    }
    if (error == "password") {
        throw EMurnoError(TErrorKind::ScriptFailed, T::cScriptPasswordRefused);
    }
    if (error == "name") {
        throw EMurnoError(TErrorKind::ScriptFailed, T::cScriptNameRefused);
    }
    if (error == "missing") {
        throw EMurnoError(TErrorKind::NotFound, T::cUploadedDumpMissing);
    }
    if (error == "sql") {
        // A missing offset or code is reported as 0.
        throw EMurnoError(TErrorKind::ScriptFailed,
                          T::StatementFailed(reply->Number("offset").value_or(0),
                                             reply->Number("code").value_or(0)));
    }
    // "stopped" (the host's time limit), "server" or a word of a newer script: the step may
    // be asked for again, the script goes on where its record says.
    throw EMurnoError(TErrorKind::Transient, T::cScriptFailed);
}

TLoadProgress TRestoreScript::ProgressOf(const TRestoreReply& reply) const {
    const auto offset = reply.Number("offset");
    const auto size = reply.Number("size");
    // An offset past the size is as unusable as a missing field.
    if (!offset || !size || *offset > *size) {
        throw EMurnoError(TErrorKind::Protocol, Texts::Restore::cScriptReplyUnusable);
    }
    return {*offset, *size, *offset == *size};
}
