#include "backup/ftp/TFtpClientTransfer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "backup/ftp/TFtpClientErrorText.h"
#include "backup/ftp/TFtpClientReply.h"
#include "common/EMurnoError.h"
#include "common/TErrnoKind.h"
#include "common/TLocalFailure.h"
#include "common/Texts.h"

namespace {

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

TFtpClientTransfer::TFtpClientTransfer(CURL* handle, const TFtpClientRequest& request,
                                       long dataStallSeconds, TOnBytes onBytes)
    : FHandle(handle),
      FDataTimeout(dataStallSeconds),
      FOnBytes(std::move(onBytes)),
      FQuote(TCurlHandle::NewSlist(request.Quote)),
      FPostQuote(TCurlHandle::NewSlist(request.PostQuote)),
      FSinkText(request.Text),
      FSinkFile(request.File),
      FSinkPath(request.FilePath),
      FSource(request.Source),
      FVerifyFrom(request.VerifyFrom),
      FVerifyBytes(request.File < 0 ? 0 : request.VerifyBytes) {
    curl_easy_setopt(handle, CURLOPT_URL, request.Url.c_str());
    curl_easy_setopt(handle, CURLOPT_NOBODY, request.NoBody ? 1L : 0L);
    curl_easy_setopt(
        handle, CURLOPT_FTP_FILEMETHOD,
        static_cast<long>(request.ByPath ? CURLFTPMETHOD_NOCWD : CURLFTPMETHOD_SINGLECWD));
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST,
                     request.CustomRequest.empty() ? nullptr : request.CustomRequest.c_str());
    if (request.ResumeFrom > 0 && request.Url.rfind("sftp:", 0) != 0) {
        // REST goes as the last command before RETR, and libcurl resumes unaware: its own
        // resume would ask for the SIZE first and then count the missing bytes itself, ending
        // a transfer the server breaks off with that count instead of the server's reply
        // ("426 ...").
        FPreQuote = TCurlHandle::NewSlist({"REST " + std::to_string(request.ResumeFrom)});
        curl_easy_setopt(handle, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(0));
    } else {
        curl_easy_setopt(handle, CURLOPT_RESUME_FROM_LARGE,
                         static_cast<curl_off_t>(request.ResumeFrom));
        if (request.ResumeFrom > 0) {
            // SFTP resumes after its own look at the file's size.
            curl_easy_setopt(handle, CURLOPT_IGNORE_CONTENT_LENGTH, 0L);
        }
    }
    if (FSource) {
        curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(handle, CURLOPT_READDATA, this);
        curl_easy_setopt(handle, CURLOPT_READFUNCTION, &TFtpClientTransfer::ReadCallback);
        curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE,
                         static_cast<curl_off_t>(request.SourceSize));
        // One folder level per CWD, so that each missing one can be made (a second
        // connection making the same folder at once is no failure).
        curl_easy_setopt(handle, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_MULTICWD));
        curl_easy_setopt(handle, CURLOPT_FTP_CREATE_MISSING_DIRS,
                         static_cast<long>(CURLFTP_CREATE_DIR_RETRY));
    }
    curl_easy_setopt(handle, CURLOPT_PREQUOTE, FPreQuote.get());
    curl_easy_setopt(handle, CURLOPT_FILETIME, request.FileTime ? 1L : 0L);
    curl_easy_setopt(handle, CURLOPT_QUOTE, FQuote.get());
    curl_easy_setopt(handle, CURLOPT_POSTQUOTE, FPostQuote.get());
    curl_easy_setopt(handle, CURLOPT_FRESH_CONNECT, request.FreshConnect ? 1L : 0L);
    curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, request.ForbidReuse ? 1L : 0L);
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, FErrorBuffer);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &TFtpClientTransfer::HeaderCallback);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &TFtpClientTransfer::WriteCallback);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &TFtpClientTransfer::ProgressCallback);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
}

TFtpClientTransfer::~TFtpClientTransfer() {
    curl_easy_setopt(FHandle, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(FHandle, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
    curl_easy_setopt(FHandle, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(FHandle, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(0));
    curl_easy_setopt(FHandle, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);  // as TFtpClient sets it
    curl_easy_setopt(FHandle, CURLOPT_UPLOAD, 0L);
    curl_easy_setopt(FHandle, CURLOPT_READDATA, nullptr);
    curl_easy_setopt(FHandle, CURLOPT_READFUNCTION, nullptr);
    curl_easy_setopt(FHandle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(-1));
    curl_easy_setopt(FHandle, CURLOPT_FTP_CREATE_MISSING_DIRS,
                     static_cast<long>(CURLFTP_CREATE_DIR_NONE));
    curl_easy_setopt(FHandle, CURLOPT_FILETIME, 0L);
    curl_easy_setopt(FHandle, CURLOPT_QUOTE, nullptr);
    curl_easy_setopt(FHandle, CURLOPT_POSTQUOTE, nullptr);
    curl_easy_setopt(FHandle, CURLOPT_FRESH_CONNECT, 0L);
    curl_easy_setopt(FHandle, CURLOPT_FORBID_REUSE, 0L);
    curl_easy_setopt(FHandle, CURLOPT_PREQUOTE, nullptr);
    curl_easy_setopt(FHandle, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(FHandle, CURLOPT_HEADERDATA, nullptr);
    curl_easy_setopt(FHandle, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(FHandle, CURLOPT_XFERINFODATA, nullptr);
    curl_easy_setopt(FHandle, CURLOPT_NOPROGRESS, 1L);
}

void TFtpClientTransfer::Finish(CURLcode rc) const {
    if (FHandlerError) {
        std::rethrow_exception(FHandlerError);
    }
    if (rc != CURLE_OK) {
        throw EMurnoError(ErrorKind(rc), ErrorText(rc));
    }
}

std::string TFtpClientTransfer::ErrorText(CURLcode rc) const {
    return TFtpClientErrorText::Choose(Failure(rc));
}

TErrorKind TFtpClientTransfer::ErrorKind(CURLcode rc) const {
    return TFtpClientErrorText::Kind(Failure(rc));
}

TFtpFailure TFtpClientTransfer::Failure(CURLcode rc) const {
    TFtpFailure failure;
    failure.Code = rc;
    failure.CurlText = FErrorBuffer;
    failure.LocalError = FLocalError;
    failure.LocalKind = FLocalKind;
    failure.DataStalled = FDataStalled;
    failure.DataStallSeconds = FDataTimeout;
    failure.ServerReply = FLastErrorReply;
    failure.ServerCode = FLastErrorCode;
    curl_easy_getinfo(FHandle, CURLINFO_OS_ERRNO, &failure.OsErrno);
    // libcurl names the server's address once a connection to it is made or reused, also
    // where no connect time is counted (a connection reused); never after attempts only.
    const char* address = nullptr;
    failure.Connected = curl_easy_getinfo(FHandle, CURLINFO_PRIMARY_IP, &address) == CURLE_OK &&
                        address != nullptr && *address != '\0';
    return failure;
}

bool TFtpClientTransfer::Received(size_t bytes) {
    if (!FOnBytes) {
        return true;
    }
    // An exception must not cross libcurl's C frames: keep it and stop the request.
    try {
        FOnBytes(bytes);
    } catch (...) {
        FHandlerError = std::current_exception();
        return false;
    }
    return true;
}

size_t TFtpClientTransfer::HeaderCallback(char* data, size_t size, size_t count, void* self) {
    const size_t bytes = size * count;
    if (!self) {
        return bytes;  // a connection closed outside any request
    }
    auto& transfer = *static_cast<TFtpClientTransfer*>(self);
    std::string line(data, bytes);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    const int code = TFtpClientReply::Code(line);
    if (code >= 400) {
        transfer.FLastErrorCode = code;
        transfer.FLastErrorReply = TFtpClientReply::Text(line);
    } else if (code != 0) {
        // The request went on past a refusal it could do without (AUTH TLS refused to auto
        // on a reconnection, FEAT): that refusal did not end it.
        transfer.FLastErrorCode = 0;
        transfer.FLastErrorReply.clear();
    }
    if (code == 125 || code == 150) {
        transfer.FDataPhase = true;
        transfer.FLastDataTick = NowMs();
    } else if (code != 0) {
        transfer.FDataPhase = false;
    }
    transfer.FReplyLines.push_back(std::move(line));
    return transfer.Received(bytes) ? bytes : 0;
}

size_t TFtpClientTransfer::WriteCallback(char* data, size_t size, size_t count, void* self) {
    const size_t bytes = size * count;
    if (!self) {
        return bytes;
    }
    auto& transfer = *static_cast<TFtpClientTransfer*>(self);
    if (transfer.FSinkText) {
        if (!transfer.FListingBudget.Take(data, bytes)) {
            transfer.FLocalError = Texts::Backup::ListingTooLong(TFtpListingBudget::cMaxBytes,
                                                                 TFtpListingBudget::cMaxLines);
            transfer.FLocalKind = TErrorKind::Protocol;
            return 0;
        }
        transfer.FSinkText->append(data, bytes);
    } else if (transfer.FSinkFile >= 0) {
        char* rest = data;
        size_t restBytes = bytes;
        if (!transfer.Verify(rest, restBytes)) {
            return 0;  // aborts the request; ResumeCheck() says why
        }
        size_t done = 0;
        while (done < restBytes) {
            const ssize_t n = write(transfer.FSinkFile, rest + done, restBytes - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                // Nothing written and no reason: no room.
                const int error = n < 0 ? errno : ENOSPC;
                transfer.FLocalError = Texts::Backup::WriteFailed(
                    TLocalFailure::Of(error, Texts::Backup::cWhatDownload, transfer.FSinkPath)
                        .what());
                transfer.FLocalKind = TErrnoKind::Of(error);
                return 0;
            }
            done += static_cast<size_t>(n);
        }
    }
    return transfer.Received(bytes) ? bytes : 0;
}

size_t TFtpClientTransfer::ReadCallback(char* data, size_t size, size_t count, void* self) {
    auto& transfer = *static_cast<TFtpClientTransfer*>(self);
    // An exception must not cross libcurl's C frames: keep it and stop the request.
    try {
        return transfer.FSource(data, size * count);
    } catch (...) {
        transfer.FHandlerError = std::current_exception();
        return CURL_READFUNC_ABORT;
    }
}

bool TFtpClientTransfer::Verify(char*& data, size_t& bytes) {
    if (FVerifyBytes <= 0 || FOverlap.size() >= static_cast<size_t>(FVerifyBytes)) {
        return true;
    }
    const size_t missing = static_cast<size_t>(FVerifyBytes) - FOverlap.size();
    const size_t taken = std::min(missing, bytes);
    FOverlap.append(data, taken);
    data += taken;
    bytes -= taken;
    if (FOverlap.size() < static_cast<size_t>(FVerifyBytes)) {
        return true;
    }
    if (FileHolds(FVerifyFrom, FOverlap)) {
        FResumeCheck = TResumeCheck::Confirmed;
        return true;
    }
    // The file's own first bytes instead: the server took REST and then ignored it.
    FResumeCheck = FileHolds(0, FOverlap) ? TResumeCheck::RestIgnored : TResumeCheck::Changed;
    return false;
}

bool TFtpClientTransfer::FileHolds(int64_t offset, const std::string& bytes) const {
    std::string held(bytes.size(), '\0');
    size_t done = 0;
    while (done < held.size()) {
        const ssize_t n = pread(FSinkFile, held.data() + done, held.size() - done,
                                static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return held == bytes;
}

TResumeCheck TFtpClientTransfer::ResumeCheck(CURLcode rc) const {
    // Ended inside the overlap, or the offset refused as past the end (by libcurl's own look
    // at the size over SFTP; over FTP by the server, refusing the retrieval after REST before
    // any byte came): the file is shorter than what was already fetched.
    const bool nothingCame = FResumeCheck == TResumeCheck::None;
    const bool refused = rc != CURLE_OK && nothingCame && FLastErrorCode >= 500;
    const bool shorter =
        rc == CURLE_BAD_DOWNLOAD_RESUME || refused || (rc == CURLE_OK && nothingCame);
    return FVerifyBytes > 0 && shorter ? TResumeCheck::Changed : FResumeCheck;
}

int TFtpClientTransfer::ProgressCallback(void* self, curl_off_t, curl_off_t dlNow, curl_off_t,
                                         curl_off_t ulNow) {
    if (!self) {
        return 0;
    }
    auto& transfer = *static_cast<TFtpClientTransfer*>(self);
    const int64_t now = NowMs();
    // Either way counts: a retrieval receives, an upload sends.
    const curl_off_t moved = dlNow + ulNow;
    if (moved != transfer.FLastDataBytes) {
        transfer.FLastDataBytes = moved;
        transfer.FLastDataTick = now;
    }
    if (transfer.FDataPhase && now - transfer.FLastDataTick >= transfer.FDataTimeout * 1000) {
        transfer.FDataStalled = true;
        return 1;  // aborts the request
    }
    return 0;
}
