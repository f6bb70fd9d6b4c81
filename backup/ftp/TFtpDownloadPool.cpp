/*
 * Runs several FTP or SFTP requests at once on the session's libcurl multi handle. Each slot holds
 * an easy handle made by the session, its job, a buffer for listing text and, while the request
 * runs, its transfer. Start fills a free slot, numbers the job and adds the handle to the multi.
 * Wait drives the multi and turns each finished handle into a TDone from libcurl's results and the
 * server's reply lines, which frees the slot again. FBusy counts slots with a transfer and is kept
 * within FLimit, which Shrink may lower; Abort and the destructor remove every running handle.
 */
#include "backup/ftp/TFtpDownloadPool.h"

#include <algorithm>
#include <stdexcept>

#include "backup/ftp/TFtpClientReply.h"
#include "common/EMurnoError.h"
#include "settings/TSettingsTable.h"

// A slot is created the first time it is needed and then kept, so its easy handle serves each
// later job too; a set Transfer marks the slot busy.
struct TFtpDownloadPool::TSlot {
    TCurlHandle::TEasy Handle;
    TJob Job;
    std::string Text;
    std::unique_ptr<TFtpClientTransfer> Transfer;  // while a request runs
};

TFtpDownloadPool::TFtpDownloadPool(TFtpClient& session, int connections)
    : FSession(session), FLimit(std::clamp(connections, 1, TSettingsTable::cMaxFtpConnections)) {
    // One slot per request allowed at once, each left empty until Start needs it; Shrink only
    // lowers FLimit, so there are never too few slots.
    FSlots.resize(static_cast<size_t>(FLimit));
    // Over TLS no handle takes over another's connection (see TSecureTransport), so the
    // session's own would stay open beside the pool's; at the limit libcurl closes the
    // oldest idle one first. Hostings cap the connections of one user.
    curl_multi_setopt(FSession.Multi(), CURLMOPT_MAX_TOTAL_CONNECTIONS, static_cast<long>(FLimit));
}

TFtpDownloadPool::~TFtpDownloadPool() {
    Abort();
}

// The jobs of the running slots are dropped, but the slots and their handles stay for reuse; slots
// that are empty or idle are passed over.
void TFtpDownloadPool::Abort() {
    for (auto& slot : FSlots) {
        if (slot && slot->Transfer) {
            curl_multi_remove_handle(FSession.Multi(), slot->Handle.get());
            slot->Transfer.reset();
            --FBusy;
        }
    }
}

void TFtpDownloadPool::Shrink(int limit) {
    // Only lowers the limit: a limit of 5 against an FLimit of 3 keeps 3, and 0 gives 1. Requests
    // already running above the new limit go on, and HasRoom stays false until enough of them end.
    FLimit = std::max(1, std::min(FLimit, limit));
}

uint64_t TFtpDownloadPool::OldestRunning() const {
    // With nothing running the result stays UINT64_MAX, so it compares as later than any started
    // job.
    uint64_t oldest = UINT64_MAX;
    for (const auto& slot : FSlots) {
        if (slot && slot->Transfer) {
            oldest = std::min(oldest, slot->Job.Sequence);
        }
    }
    return oldest;
}

void TFtpDownloadPool::Start(TJob job) {
    auto free = std::find_if(FSlots.begin(), FSlots.end(),
                             [](const auto& slot) { return !slot || !slot->Transfer; });
    // Both checks are needed: after Shrink a slot can be free while FBusy has already reached
    // FLimit.
    if (free == FSlots.end() || !HasRoom()) {
        throw std::logic_error("TFtpDownloadPool::Start without room");
    }
    if (!*free) {
        *free = std::make_unique<TSlot>();
        (*free)->Handle = FSession.NewConnectionHandle();
    }
    TSlot& slot = **free;
    slot.Job = std::move(job);
    // Numbers start at 1 and only grow, so comparing them gives the order in which jobs were
    // started.
    slot.Job.Sequence = ++FSequence;
    slot.Text.clear();
    if (slot.Job.Kind == TKind::Listing) {
        // A listing's text is written into the slot's own buffer; Wait moves that buffer into the
        // result and clears the pointer.
        slot.Job.Request.Text = &slot.Text;
    }
    // The callback captures this, so the pool must outlive the transfer; the destructor's Abort
    // ends any transfer still running first.
    slot.Transfer = std::make_unique<TFtpClientTransfer>(
        slot.Handle.get(), slot.Job.Request, FSession.DataStallSeconds(),
        [this](size_t bytes) { FSession.CountReceived(bytes); });
    const CURLMcode added = curl_multi_add_handle(FSession.Multi(), slot.Handle.get());
    // A handle the multi refused leaves the slot free and FBusy unchanged.
    if (added != CURLM_OK) {
        slot.Transfer.reset();
        throw EMurnoError(TErrorKind::Internal, curl_multi_strerror(added));
    }
    ++FBusy;
}

std::vector<TFtpDownloadPool::TDone> TFtpDownloadPool::Wait(std::optional<TTime> until) {
    std::vector<TDone> done;
    CURLM* multi = FSession.Multi();
    for (;;) {
        // Running is the count of transfers still active on the multi, including any the session
        // runs there itself.
        const int running = TFtpClient::Work(multi);
        int queued = 0;
        // Every queued message is read, so several requests that ended in the same round come back
        // together.
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            const auto slot =
                std::find_if(FSlots.begin(), FSlots.end(), [&](const auto& candidate) {
                    return candidate && candidate->Handle.get() == message->easy_handle;
                });
            // A handle that no slot holds is left to its owner.
            if (slot == FSlots.end()) {
                continue;
            }
            TSlot& s = **slot;
            const CURLcode rc = message->data.result;  // message is gone after the removal
            curl_multi_remove_handle(multi, s.Handle.get());
            if (!s.Transfer->HandlerFailed()) {
                FSession.CheckTransport(rc);  // an untrusted server ends the walk
            }

            TDone result;
            result.Code = rc;
            const TFtpClientTransfer& transfer = *s.Transfer;
            result.LastErrorCode = transfer.LastErrorCode();
            result.HandlerError = transfer.HandlerError();
            for (const auto& line : transfer.ReplyLines()) {
                const int code = TFtpClientReply::Code(line);
                // 227 and 229 answer PASV and EPSV, so either one shows that the data connection
                // was being opened.
                if (code == 227 || code == 229) {
                    result.PastFolderChange = true;
                }
                // 226 closes a transfer; only a 226 that says the listing was cut short keeps its
                // text.
                if (code == 226 && TFtpClientReply::SaysTruncated(line)) {
                    result.Truncated = TFtpClientReply::Text(line);
                }
            }
            if (s.Job.Kind == TKind::Listing && rc == CURLE_QUOTE_ERROR) {
                // The folder change sent after the data connection (a path no URL carries).
                result.PastFolderChange = false;
            }
            result.ResumeCheck = transfer.ResumeCheck(rc);
            curl_off_t length = -1;
            // The reported length covers only the rest of the file: a resume from 1000 with 500
            // bytes to come gives a RemoteSize of 1500.
            if (s.Job.Request.ResumeFrom > 0 &&
                curl_easy_getinfo(s.Handle.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) ==
                    CURLE_OK &&
                length >= 0) {
                result.RemoteSize = s.Job.Request.ResumeFrom + length;
            }
            // For SFTP this replaces the value found from the replies and the one the listing case
            // set.
            if (FSession.IsSftp()) {
                // No folder change of its own: a folder read refused is the listing's.
                result.PastFolderChange =
                    rc == CURLE_REMOTE_ACCESS_DENIED || rc == CURLE_REMOTE_FILE_NOT_FOUND;
            }
            if (rc == CURLE_OK && s.Job.Request.FileTime) {
                curl_off_t fileTime = -1;
                // libcurl gives -1 when the server told no time, so FileTime then stays unknown.
                curl_easy_getinfo(s.Handle.get(), CURLINFO_FILETIME_T, &fileTime);
                result.FileTime = fileTime;
            }
            if (rc != CURLE_OK) {
                result.Error = transfer.ErrorText(rc);
                result.Kind = transfer.ErrorKind(rc);
                // Only a refusal of a new connection's login is about the count; a 421 to any
                // later command, or to the first command of a connection in use, is a
                // transient fault of that connection.
                long connects = 0;
                // A count above zero means this transfer opened a connection of its own rather
                // than taking an idle one.
                curl_easy_getinfo(s.Handle.get(), CURLINFO_NUM_CONNECTS, &connects);
                result.TooManyConnections =
                    connects > 0 && TFtpClientReply::RefusedAtLogin(transfer.ReplyLines()) &&
                    TFtpClientReply::TooManyConnections(transfer.LastErrorCode(),
                                                        transfer.LastErrorReply());
            }
            // The transfer is dropped only after its replies and errors have been read.
            s.Transfer.reset();
            result.Job = std::move(s.Job);
            // Request.Text pointed into the slot's buffer, whose contents move into the result on
            // the next line.
            result.Job.Request.Text = nullptr;
            result.Text = std::move(s.Text);
            --FBusy;
            done.push_back(std::move(result));
        }
        // Returns once something has finished, or when nothing runs and there is no deadline, or
        // when the deadline has passed; otherwise it polls, checks the session's abort and goes
        // round again.
        if (!done.empty() || (running == 0 && !until) ||
            (until && std::chrono::steady_clock::now() >= *until)) {
            return done;
        }
        TFtpClient::Poll(multi);
        FSession.CheckAbort();
    }
}
