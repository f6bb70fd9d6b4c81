/*
 * Runs the checks on the calling thread: an FTP session logs in over the transport the settings
 * ask for and lists the web folder, then an HTTP GET probes the script, and each line's text is
 * masked for the settings' secrets before it is returned. The session's abort check throws on a
 * cancel request or once the total deadline passes, so both bounds reach into the session's
 * blocking calls. A failed login adds a skipped-folder line and returns early, which keeps the
 * order login, folder, script. Cancellation and untrusted servers propagate, and other EMurnoError
 * failures become failed lines.
 */
#include "backup/run/TConnectionCheck.h"

#include <chrono>
#include <utility>

#include "backup/base/ECancelled.h"
#include "backup/ftp/TFtpClient.h"
#include "backup/http/EHttpTransportError.h"
#include "backup/run/TDumpReply.h"
#include "backup/run/TErrorHint.h"
#include "backup/run/TRunSecrets.h"
#include "backup/run/TServerTrust.h"
#include "backup/trust/EUntrustedServer.h"
#include "common/EMurnoError.h"
#include "common/TText.h"
#include "common/Texts.h"

namespace {

namespace T = Texts::Backup;

// The reason with its explanation; without one, the given hint where to look.
std::string Reason(const EMurnoError& error, const char* fallbackHint) {
    const std::string message = error.what();
    const std::string hint = TErrorHint::For(error.Kind(), fallbackHint);
    // When TErrorHint has no hint for the error's kind, the caller's fallback hint is appended
    // after the separator instead.
    return message + T::cHintSeparator + (hint.empty() ? fallbackHint : hint);
}

}  // namespace

TConnectionCheck::TConnectionCheck(TConnectionCheckOptions options, TCancelPtr cancel)
    : FOptions(std::move(options)), FCancel(std::move(cancel)) {}

std::vector<TCheckLine> TConnectionCheck::Run(const TRunSettings& settings) {
    std::vector<TCheckLine> lines = CheckFtp(settings);
    ThrowIfCancelled();
    lines.push_back(CheckScript(settings.BackupScript));
    // A server's reply may repeat what it was sent.
    const TSecretMask mask = TRunSecrets::Of(settings);
    for (TCheckLine& line : lines) {
        line.Text = mask.Masked(line.Text);
    }
    return lines;
}

std::string TConnectionCheck::ScriptProbeUrl(const std::string& script) {
    return script.substr(0, script.find_first_of("?#"));
}

std::vector<TCheckLine> TConnectionCheck::CheckFtp(const TRunSettings& settings) {
    const std::string& folder = settings.FtpDir;
    TFtpClient session;
    // Both timeouts take the per-reply limit, which defaults to 10 s.
    session.SetTimeouts(FOptions.FtpReplySeconds, FOptions.FtpReplySeconds);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(FOptions.FtpTotalSeconds);
    session.SetAbortCheck([this, deadline] {
        ThrowIfCancelled();
        if (std::chrono::steady_clock::now() >= deadline) {
            throw EMurnoError(TErrorKind::TimedOut, T::cReadTimedOut);
        }
    });
    std::vector<TCheckLine> lines;
    try {
        session.SetTransport(TServerTrust::Transport(settings, FOptions.AppCfgDir));
        session.Connect(TServerTrust::EndpointOf(settings).Address, settings.FtpUserName,
                        settings.FtpPassword);
        lines.push_back({true, T::CheckLoginOk(settings.FtpAddress)});
    } catch (const ECancelled&) {
        throw;
    } catch (const EUntrustedServer&) {
        throw;  // the caller asks whether to trust it, as a backup's caller does
    } catch (const EMurnoError& error) {
        lines.push_back(
            {false, T::CheckLoginFailed(settings.FtpAddress,
                                        TErrorHint::Explained(error.what(), error.Kind()))});
        // Without a login the folder cannot be tried, but it still gets its own line.
        lines.push_back({false, T::CheckFolderSkipped(folder)});
        return lines;
    }
    try {
        session.ChangeDir(folder);
        session.List();
        lines.push_back({true, T::CheckFolderOk(folder, session.Entries().size())});
    } catch (const ECancelled&) {
        throw;
    } catch (const EMurnoError& error) {
        lines.push_back({false, T::CheckFolderFailed(folder, Reason(error, T::cCheckFolderHint))});
    }
    session.Disconnect();
    return lines;
}

TCheckLine TConnectionCheck::CheckScript(const std::string& script) {
    if (script.empty()) {
        return {true, T::cCheckNoScript};
    }
    const std::string url = ScriptProbeUrl(script);
    try {
        const THttpReply reply = THttpClient(FOptions.Http, FCancel).Get(url);
        // Asked without its password, the script itself refuses: that is the answer wanted.
        if (reply.IsError() && !TDumpReply::IsPasswordRefusal(reply)) {
            return {false, T::CheckScriptAnsweredError(
                               url, T::ScriptAnsweredError(reply.Status,
                                                           TText::OneLine(reply.Reason), ""))};
        }
    } catch (const EHttpTransportError& error) {
        // A reply too long for a file name is still a reply.
        if (error.Kind() != TErrorKind::ReplyTooLong) {
            const std::string message = T::DumpError(error.what());
            return {false, T::CheckScriptFailed(url, TErrorHint::Explained(message, error.Kind()))};
        }
    }
    return {true, T::CheckScriptOk(url)};
}

void TConnectionCheck::ThrowIfCancelled() const {
    // A null FCancel means the check can only end by its time limits.
    if (FCancel && FCancel->Requested()) {
        throw ECancelled(T::cInterrupted);
    }
}
