#include "backup/ftp/TFtpClient.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "backup/ftp/TFtpClientReply.h"
#include "backup/trust/TSecureTransport.h"
#include "common/EMurnoError.h"
#include "common/TErrnoKind.h"
#include "common/TExclusiveFile.h"
#include "common/TLocalFailure.h"
#include "common/TText.h"
#include "common/Texts.h"

namespace {

constexpr long cQuitReplySeconds = 1;  // libcurl's smallest wait for the QUIT reply
constexpr long cReceiveBuffer = 64 * 1024;
// libcurl 7.88 may return from curl_multi_perform after the PASV reply with the data
// connection not yet started and nothing to wake it: curl_easy_perform then sleeps a full
// second before almost every tenth file. A second curl_multi_perform starts the connection
// at once; the wait slice only bounds any other such pause.
constexpr int cPollSliceMs = 100;

// A request's time in a multi handle: removed again on every path.
class TMultiMember {
  public:
    TMultiMember(CURLM* multi, CURL* easy) : FMulti(multi), FEasy(easy) {
        curl_multi_add_handle(multi, easy);
    }
    ~TMultiMember() { curl_multi_remove_handle(FMulti, FEasy); }
    TMultiMember(const TMultiMember&) = delete;
    TMultiMember& operator=(const TMultiMember&) = delete;

  private:
    CURLM* FMulti;
    CURL* FEasy;
};

// An inner read frame around one listing or retrieval.
class TReadFrame {
  public:
    explicit TReadFrame(TFtpClient& client) : FClient(client) { FClient.BeginReadWork(0); }
    ~TReadFrame() { FClient.EndReadWork(); }
    TReadFrame(const TReadFrame&) = delete;
    TReadFrame& operator=(const TReadFrame&) = delete;

  private:
    TFtpClient& FClient;
};

// Closes a local file on every path.
class TLocalFile {
  public:
    explicit TLocalFile(int fd) : FFd(fd) {}
    ~TLocalFile() {
        if (FFd >= 0) {
            close(FFd);
        }
    }
    TLocalFile(const TLocalFile&) = delete;
    TLocalFile& operator=(const TLocalFile&) = delete;
    int Fd() const { return FFd; }
    // Closes now; false when the data did not reach the file.
    bool Close() {
        const int fd = FFd;
        FFd = -1;
        return close(fd) == 0;
    }

  private:
    int FFd;
};

}  // namespace

TFtpClient::TFtpClient() {
    TCurlHandle::GlobalInit();
}

TFtpClient::~TFtpClient() {
    Disconnect();
}

void TFtpClient::SetTimeouts(long replySeconds, long dataStallSeconds) {
    FReplyTimeout = replySeconds;
    FDataTimeout = dataStallSeconds;
}

void TFtpClient::Configure(CURL* c, const std::string& user, const std::string& password) const {
    curl_easy_setopt(c, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, password.c_str());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // One CWD with the whole path, the only way the server sees exactly our bytes (a request
    // may ask for its file by path instead, see TFtpClientRequest).
    curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
    // EPSV where the server offers it (libcurl falls back to PASV): it names only a port,
    // and fewer servers run out of passive ports with it. The data connection goes to the
    // control connection's address, never to an address a server could point elsewhere.
    curl_easy_setopt(c, CURLOPT_FTP_USE_EPSV, 1L);
    curl_easy_setopt(c, CURLOPT_FTP_SKIP_PASV_IP, 1L);
    // No SIZE before RETR: one round trip less per file, and servers that refuse SIZE for
    // files they do serve still work. The end of a file is the end of its data connection.
    curl_easy_setopt(c, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
    curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, FReplyTimeout);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, FReplyTimeout);
    curl_easy_setopt(c, CURLOPT_TCP_NODELAY, 1L);
    // Long transfers leave the control connection idle; keep routers from forgetting it.
    curl_easy_setopt(c, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(c, CURLOPT_BUFFERSIZE, cReceiveBuffer);
    // Files are always image type; listings switch on their own.
    curl_easy_setopt(c, CURLOPT_TRANSFERTEXT, 0L);
    if (FTransport) {
        FTransport->Configure(c);
    } else {
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
    }
}

void TFtpClient::SetTransport(std::shared_ptr<TSecureTransport> transport) {
    FTransport = std::move(transport);
}

bool TFtpClient::IsSftp() const {
    return FTransport && FTransport->Protocol() == TFtpProtocol::Sftp;
}

void TFtpClient::CheckTransport(CURLcode rc) const {
    if (FTransport && rc != CURLE_OK) {
        FTransport->CheckFailure(rc);
    }
}

void TFtpClient::Connect(const std::string& host, const std::string& user,
                         const std::string& password) {
    Disconnect();
    FAddress = std::make_unique<TFtpAddress>(
        host, FTransport ? FTransport->Protocol() : TFtpProtocol::Ftp);
    FMulti = TCurlHandle::NewMulti();
    FCurl = TCurlHandle::NewEasy();
    Configure(FCurl.get(), user, password);

    FCurrentDir.clear();
    FCurrentUrl = FAddress->FolderUrl("");
    FEntries.clear();
    TFtpClientRequest login;
    login.Url = FCurrentUrl;
    login.NoBody = true;
    if (IsSftp()) {
        Perform(login);
        FListCommand.clear();
        // An SFTP read starts at any offset of the file.
        FRestStream = true;
        FSetsTimes = true;
        return;
    }
    login.Quote = {"*FEAT"};  // "*": a server without FEAT is no failure
    std::vector<std::string> replyLines;
    Perform(login, &replyLines);
    if (FTransport) {
        FTransport->Settle();
    }
    FListCommand = TFtpClientReply::ListCommand(replyLines);
    FRestStream = TFtpClientReply::OffersRestStream(replyLines);
    FSetsTimes = TFtpClientReply::OffersMfmt(replyLines);
}

bool TFtpClient::Connected() const {
    return FCurl && FConnectionOpen;
}

void TFtpClient::Disconnect() {
    if (FMulti && FCurl) {
        // The multi handle owns the connections. Passing the easy handle through it once
        // more hands the short reply limit to the handle that closes them; closing sends
        // QUIT and reads its reply without judging it.
        curl_easy_setopt(FCurl.get(), CURLOPT_SERVER_RESPONSE_TIMEOUT, cQuitReplySeconds);
        const TMultiMember pass(FMulti.get(), FCurl.get());
    }
    FMulti.reset();
    FCurl.reset();
    FConnectionOpen = false;
}

void TFtpClient::BeginReadWork(int64_t expectedSize) {
    if (++FReadDepth == 1) {
        FReadCount = 0;
        if (FOnWorkBegin) {
            FOnWorkBegin(*this, TWorkMode::Read, expectedSize);
        }
    }
}

void TFtpClient::EndReadWork() {
    if (FReadDepth > 0) {
        --FReadDepth;
    }
}

void TFtpClient::CountReceived(size_t bytes) {
    if (FReadDepth < 1) {
        return;
    }
    FReadCount += static_cast<int64_t>(bytes);
    if (FOnWork) {
        FOnWork(*this, TWorkMode::Read, FReadCount);
    }
}

void TFtpClient::SetBinary() {
    RequireConnection();
    // libcurl sends "TYPE I" before a retrieval whenever the last type was another one.
    curl_easy_setopt(FCurl.get(), CURLOPT_TRANSFERTEXT, 0L);
}

void TFtpClient::ChangeDir(const std::string& path) {
    RequireConnection();
    RejectControlBytes(path, Texts::Backup::cWhatPath);
    TFtpClientRequest request;
    request.Url = FAddress->FolderUrl(path);
    request.NoBody = true;
    Perform(request);
    FCurrentUrl = request.Url;
    FCurrentDir = path;
}

void TFtpClient::NoteCurrentDir(const std::string& path) {
    RequireConnection();
    FCurrentUrl = FAddress->FolderUrl(path);
    FCurrentDir = path;
}

void TFtpClient::List() {
    RequireConnection();
    TReadFrame frame(*this);
    FEntries.clear();
    std::string text;
    TFtpClientRequest request;
    request.Url = FCurrentUrl;
    request.CustomRequest = FListCommand;
    request.Text = &text;
    for (bool retried = false;; retried = true) {
        text.clear();
        TFtpClientTransfer transfer(FCurl.get(), request, FDataTimeout,
                                    [this](size_t bytes) { CountReceived(bytes); });
        const CURLcode rc = Run(transfer);
        if (rc == CURLE_OK) {
            FListCommand = request.CustomRequest;
            break;
        }
        using TRetry = TFtpClientReply::TListRetry;
        const TRetry retry =
            TFtpClientReply::AfterFailedListing(transfer.LastErrorCode(), request.CustomRequest);
        if (retried || transfer.HandlerFailed() || retry == TRetry::None) {
            if (!transfer.HandlerFailed()) {
                CheckTransport(rc);
            }
            transfer.Finish(rc);
        }
        if (retry == TRetry::PlainList) {
            request.CustomRequest = "LIST";
        }
    }
    FEntries = TListingParser::Parse(text);
}

int TFtpClient::CreateLocalFile(const std::string& localPath) {
    TExclusiveFile file;
    switch (file.Create(localPath, 0644)) {
        case TExclusiveFile::TResult::Created:
            return file.Release();
        case TExclusiveFile::TResult::Exists:
            throw EMurnoError(TErrorKind::LocalFile, Texts::Backup::cFileExists);
        case TExclusiveFile::TResult::Failed:
            break;
    }
    throw EMurnoError(file.ErrorKind(),
                      Texts::Backup::CannotCreateFile(localPath, file.ErrorText()));
}

void TFtpClient::Get(const std::string& remoteName, const std::string& localPath) {
    RequireConnection();
    RejectControlBytes(remoteName, Texts::Backup::cWhatFileName);
    TLocalFile file(CreateLocalFile(localPath));
    TReadFrame frame(*this);
    TFtpClientRequest request;
    request.Url = TFtpAddress::FileUrl(FCurrentUrl, remoteName);
    request.File = file.Fd();
    request.FilePath = localPath;
    Perform(request);
    if (!file.Close()) {
        const int error = errno;
        throw EMurnoError(TErrnoKind::Of(error),
                          Texts::Backup::CannotWriteFile(localPath, TLocalFailure::Reason(error)));
    }
}

void TFtpClient::Delete(const std::string& name) {
    RequireConnection();
    RejectControlBytes(name, Texts::Backup::cWhatFileName);
    TFtpClientRequest request;
    request.Url = FCurrentUrl;
    request.NoBody = true;
    if (IsSftp()) {
        request.Quote = {"rm " + TFtpAddress::SftpCommandPath(FCurrentDir, name)};
    } else {
        request.PostQuote = {"DELE " + name};
    }
    Perform(request);
}

TCurlHandle::TEasy TFtpClient::NewConnectionHandle() const {
    RequireConnection();
    // A copy of the session's handle: the same server, login and options, no request.
    TCurlHandle::TEasy handle(curl_easy_duphandle(FCurl.get()));
    if (!handle) {
        throw EMurnoError(TErrorKind::Internal, Texts::Backup::cCurlInitFailed);
    }
    if (FTransport) {
        // Reads the trust store again and follows what auto came to on the first connection.
        FTransport->Configure(handle.get());
    }
    return handle;
}

const TFtpAddress& TFtpClient::Address() const {
    RequireConnection();
    return *FAddress;
}

void TFtpClient::RejectControlBytes(const std::string& text, const char* what) {
    if (TText::HasControl(text)) {
        throw EMurnoError(TErrorKind::Protocol, Texts::Backup::HasControlBytes(what));
    }
}

void TFtpClient::RequireConnection() const {
    if (!FCurl) {
        throw EMurnoError(TErrorKind::Internal, Texts::Backup::cNotConnected);
    }
}

void TFtpClient::Perform(const TFtpClientRequest& request, std::vector<std::string>* replyLines) {
    TFtpClientTransfer transfer(FCurl.get(), request, FDataTimeout,
                                [this](size_t bytes) { CountReceived(bytes); });
    const CURLcode rc = Run(transfer);
    if (replyLines) {
        *replyLines = transfer.ReplyLines();
    }
    if (!transfer.HandlerFailed()) {
        CheckTransport(rc);
    }
    transfer.Finish(rc);
}

CURLcode TFtpClient::Run(TFtpClientTransfer& transfer) {
    CURLcode rc = CURLE_OK;
    {
        TMultiMember member(FMulti.get(), transfer.Handle());
        while (Work(FMulti.get()) > 0) {
            Poll(FMulti.get());
            CheckAbort();
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(FMulti.get(), &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == transfer.Handle()) {
                rc = message->data.result;
            }
        }
        curl_socket_t socket = CURL_SOCKET_BAD;
        curl_easy_getinfo(transfer.Handle(), CURLINFO_ACTIVESOCKET, &socket);
        FConnectionOpen = socket != CURL_SOCKET_BAD;
    }
    return rc;
}

int TFtpClient::Work(CURLM* multi) {
    int running = 0;
    CURLMcode mc = curl_multi_perform(multi, &running);
    if (mc == CURLM_OK && running) {
        mc = curl_multi_perform(multi, &running);
    }
    if (mc != CURLM_OK) {
        throw EMurnoError(TErrorKind::Internal, curl_multi_strerror(mc));
    }
    return running;
}

void TFtpClient::Poll(CURLM* multi) {
    curl_multi_poll(multi, nullptr, 0, cPollSliceMs, nullptr);
}
