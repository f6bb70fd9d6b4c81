#include "backup/TFtpClient.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "common/EMurnoError.h"
#include "common/TText.h"

namespace {

constexpr const char* cFileExists = "Destination file already exists.";
constexpr const char* cReadTimedOut = "Read timed out.";
constexpr long cQuitReplySeconds = 1;  // libcurl's smallest wait for the QUIT reply
constexpr long cReceiveBuffer = 64 * 1024;
// libcurl 7.88 may return from curl_multi_perform after the PASV reply with the data
// connection not yet started and nothing to wake it: curl_easy_perform then sleeps a full
// second before almost every tenth file. A second curl_multi_perform starts the connection
// at once; the wait slice only bounds any other such pause.
constexpr int cPollSliceMs = 100;

CURL* Handle(void* curl) {
    return static_cast<CURL*>(curl);
}

CURLM* MultiHandle(void* multi) {
    return static_cast<CURLM*>(multi);
}

int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The three-digit code of a final reply line ("226 Transfer complete."), or 0.
int ReplyCode(const std::string& line) {
    if (line.size() < 4 || line[3] != ' ') {
        return 0;
    }
    for (int i = 0; i < 3; ++i) {
        if (line[i] < '0' || line[i] > '9') {
            return 0;
        }
    }
    return std::stoi(line.substr(0, 3));
}

class TSlist {
  public:
    explicit TSlist(const std::vector<std::string>& items) {
        for (const auto& item : items) {
            FList = curl_slist_append(FList, item.c_str());
        }
    }
    ~TSlist() { curl_slist_free_all(FList); }
    TSlist(const TSlist&) = delete;
    TSlist& operator=(const TSlist&) = delete;
    curl_slist* Get() const { return FList; }

  private:
    curl_slist* FList = nullptr;
};

void RejectControlBytes(const std::string& text, const char* what) {
    if (TFtpAddress::HasControlByte(text)) {
        throw EMurnoError(std::string(what) + " obsahuje řídicí znaky a nelze o ni požádat.");
    }
}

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

}  // namespace

// One libcurl request: a URL and the options that must not outlive it.
struct TFtpClient::TRequest {
    std::string Url;
    bool NoBody = false;
    const char* CustomRequest = nullptr;
    std::vector<std::string> Quote;
    std::vector<std::string> PostQuote;
    std::string* Text = nullptr;  // listing text
    int File = -1;                // file contents
};

TFtpClient::TFtpClient() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
}

TFtpClient::~TFtpClient() {
    Disconnect();
    curl_global_cleanup();
}

void TFtpClient::SetTimeouts(long replySeconds, long dataStallSeconds) {
    FReplyTimeout = replySeconds;
    FDataTimeout = dataStallSeconds;
}

void TFtpClient::Connect(const std::string& host, const std::string& user,
                         const std::string& password) {
    Disconnect();
    FAddress = std::make_unique<TFtpAddress>(host);
    FCurl = curl_easy_init();
    FMulti = curl_multi_init();
    if (!FCurl || !FMulti) {
        throw EMurnoError("Knihovnu libcurl se nepodařilo inicializovat.");
    }
    CURL* c = Handle(FCurl);
    curl_easy_setopt(c, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, password.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // One CWD with the whole path, the only way the server sees exactly our bytes.
    curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_SINGLECWD));
    // PASV; the data connection goes to the control connection's address (libcurl's
    // default), never to an address a server could point elsewhere.
    curl_easy_setopt(c, CURLOPT_FTP_USE_EPSV, 0L);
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
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &TFtpClient::HeaderCallback);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &TFtpClient::WriteCallback);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &TFtpClient::ProgressCallback);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);

    FCurrentDir.clear();
    FCurrentUrl = FAddress->FolderUrl("");
    FEntries.clear();
    TRequest login;
    login.Url = FCurrentUrl;
    login.NoBody = true;
    login.Quote = {"*FEAT"};  // "*": a server without FEAT is no failure
    Perform(login);

    FListCommand = "LIST -a";
    for (const auto& line : FReplyLines) {
        if (line.empty() || line.front() != ' ') {
            continue;
        }
        const std::string word = TText::UpperAscii(line.substr(1, line.find(' ', 1) - 1));
        if (word == "MLST" || word == "MLSD") {
            FListCommand = "MLSD";
        }
    }
}

bool TFtpClient::Connected() const {
    return FCurl && FConnectionOpen;
}

void TFtpClient::Disconnect() {
    if (FMulti) {
        // The multi handle owns the connection. Passing the easy handle through it once
        // more hands the short reply limit to the handle that closes the connection;
        // closing sends QUIT and reads its reply without judging it.
        curl_easy_setopt(Handle(FCurl), CURLOPT_SERVER_RESPONSE_TIMEOUT, cQuitReplySeconds);
        curl_multi_add_handle(MultiHandle(FMulti), Handle(FCurl));
        curl_multi_remove_handle(MultiHandle(FMulti), Handle(FCurl));
        curl_multi_cleanup(MultiHandle(FMulti));
        FMulti = nullptr;
    }
    if (FCurl) {
        curl_easy_cleanup(Handle(FCurl));
        FCurl = nullptr;
    }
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

void TFtpClient::SetBinary() {
    RequireConnection();
    // libcurl sends "TYPE I" before a retrieval whenever the last type was another one.
    curl_easy_setopt(Handle(FCurl), CURLOPT_TRANSFERTEXT, 0L);
}

void TFtpClient::ChangeDir(const std::string& path) {
    RequireConnection();
    RejectControlBytes(path, "Cesta");
    TRequest request;
    request.Url = FAddress->FolderUrl(path);
    request.NoBody = true;
    Perform(request);
    FCurrentUrl = request.Url;
    FCurrentDir = path;
}

void TFtpClient::List() {
    RequireConnection();
    TReadFrame frame(*this);
    FEntries.clear();
    std::string text;
    TRequest request;
    request.Url = FCurrentUrl;
    request.CustomRequest = FListCommand.c_str();
    request.Text = &text;
    try {
        Perform(request);
    } catch (const EMurnoError&) {
        if (FHandlerError) {
            throw;
        }
        text.clear();
        if (FLastErrorCode == 0) {
            // No reply refused the listing: the connection failed. A folder that silently
            // counts as empty would lose its files, so a fresh connection gets one more try.
            Perform(request);
        } else if (FListCommand == "LIST -a" && FLastErrorCode / 100 == 5) {
            // A server that does not take "-a" refuses the whole command with a 5xx reply.
            request.CustomRequest = "LIST";
            Perform(request);
            FListCommand = "LIST";
        } else {
            throw;
        }
    }
    FEntries = TListingParser::Parse(text);
}

void TFtpClient::Get(const std::string& remoteName, const std::string& localPath) {
    RequireConnection();
    RejectControlBytes(remoteName, "Název souboru");
    const int fd = open(localPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (errno == EEXIST) {
            throw EMurnoError(cFileExists);
        }
        throw EMurnoError("Nelze vytvořit soubor " + localPath + ": " + std::strerror(errno));
    }
    TReadFrame frame(*this);
    TRequest request;
    request.Url = TFtpAddress::FileUrl(FCurrentUrl, remoteName);
    request.File = fd;
    try {
        Perform(request);
    } catch (...) {
        close(fd);
        throw;
    }
    if (close(fd) != 0) {
        throw EMurnoError("Chyba zápisu do souboru " + localPath + ": " + std::strerror(errno));
    }
}

void TFtpClient::Delete(const std::string& name) {
    RequireConnection();
    RejectControlBytes(name, "Název souboru");
    TRequest request;
    request.Url = FCurrentUrl;
    request.NoBody = true;
    request.PostQuote = {"DELE " + name};
    Perform(request);
}

void TFtpClient::RequireConnection() const {
    if (!FCurl) {
        throw EMurnoError("Spojení s FTP serverem není navázáno.");
    }
}

void TFtpClient::Perform(const TRequest& request) {
    CURL* c = Handle(FCurl);
    const TSlist quote(request.Quote);
    const TSlist postQuote(request.PostQuote);
    char errorBuffer[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(c, CURLOPT_URL, request.Url.c_str());
    curl_easy_setopt(c, CURLOPT_NOBODY, request.NoBody ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.CustomRequest);
    curl_easy_setopt(c, CURLOPT_QUOTE, quote.Get());
    curl_easy_setopt(c, CURLOPT_POSTQUOTE, postQuote.Get());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    FReplyLines.clear();
    FLastErrorCode = 0;
    FLastErrorReply.clear();
    FLocalError.clear();
    FLastDataBytes = 0;
    FSinkText = request.Text;
    FSinkFile = request.File;
    FDataPhase = false;
    FDataStalled = false;
    FHandlerError = nullptr;

    const auto rc = static_cast<CURLcode>(Run());

    // These options would otherwise stay on the handle for the next request.
    curl_easy_setopt(c, CURLOPT_NOBODY, 0L);
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(c, CURLOPT_QUOTE, nullptr);
    curl_easy_setopt(c, CURLOPT_POSTQUOTE, nullptr);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
    FSinkText = nullptr;
    FSinkFile = -1;
    if (FHandlerError) {
        std::rethrow_exception(FHandlerError);
    }
    if (rc != CURLE_OK) {
        throw EMurnoError(ErrorText(rc, errorBuffer));
    }
}

int TFtpClient::Run() {
    CURLM* m = MultiHandle(FMulti);
    CURL* c = Handle(FCurl);
    curl_multi_add_handle(m, c);
    CURLcode rc = CURLE_OK;
    for (int running = 1; running;) {
        CURLMcode mc = curl_multi_perform(m, &running);
        if (mc == CURLM_OK && running) {
            mc = curl_multi_perform(m, &running);
        }
        if (mc == CURLM_OK && running) {
            curl_multi_poll(m, nullptr, 0, cPollSliceMs, nullptr);
        } else if (mc != CURLM_OK) {
            curl_multi_remove_handle(m, c);
            throw EMurnoError(curl_multi_strerror(mc));
        }
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(m, &queued)) {
        if (message->msg == CURLMSG_DONE) {
            rc = message->data.result;
        }
    }
    curl_socket_t socket = CURL_SOCKET_BAD;
    curl_easy_getinfo(c, CURLINFO_ACTIVESOCKET, &socket);
    FConnectionOpen = socket != CURL_SOCKET_BAD;
    curl_multi_remove_handle(m, c);
    return rc;
}

std::string TFtpClient::ErrorText(int code, const char* curlText) const {
    if (!FLocalError.empty()) {
        return FLocalError;
    }
    if (FDataStalled) {
        return "Přenos dat se zastavil: ze serveru nepřišla " + std::to_string(FDataTimeout) +
               " s žádná data.";
    }
    if (code == CURLE_OPERATION_TIMEDOUT) {
        // A server that cannot be reached at all is not a reply that failed to come.
        return std::strstr(curlText, "onnect") ? curlText : cReadTimedOut;
    }
    if (!FLastErrorReply.empty()) {
        return FLastErrorReply;
    }
    return curlText[0] ? curlText : curl_easy_strerror(static_cast<CURLcode>(code));
}

bool TFtpClient::Received(size_t bytes) {
    if (FReadDepth < 1) {
        return true;
    }
    FReadCount += static_cast<int64_t>(bytes);
    if (FOnWork) {
        // An exception must not cross libcurl's C frames: keep it and stop the request.
        try {
            FOnWork(*this, TWorkMode::Read, FReadCount);
        } catch (...) {
            FHandlerError = std::current_exception();
            return false;
        }
    }
    return true;
}

size_t TFtpClient::HeaderCallback(char* data, size_t size, size_t count, void* self) {
    auto& client = *static_cast<TFtpClient*>(self);
    const size_t bytes = size * count;
    std::string line(data, bytes);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    const int code = ReplyCode(line);
    if (code >= 400) {
        client.FLastErrorCode = code;
        client.FLastErrorReply = line.substr(4);
    }
    if (code == 125 || code == 150) {
        client.FDataPhase = true;
        client.FLastDataTick = NowMs();
    } else if (code != 0) {
        client.FDataPhase = false;
    }
    client.FReplyLines.push_back(std::move(line));
    return client.Received(bytes) ? bytes : 0;
}

size_t TFtpClient::WriteCallback(char* data, size_t size, size_t count, void* self) {
    auto& client = *static_cast<TFtpClient*>(self);
    const size_t bytes = size * count;
    if (client.FSinkText) {
        client.FSinkText->append(data, bytes);
    } else if (client.FSinkFile >= 0) {
        size_t done = 0;
        while (done < bytes) {
            const ssize_t n = write(client.FSinkFile, data + done, bytes - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                client.FLocalError = std::string("Chyba zápisu do souboru: ") +
                                     std::strerror(n < 0 ? errno : ENOSPC);
                return 0;
            }
            done += static_cast<size_t>(n);
        }
    }
    return client.Received(bytes) ? bytes : 0;
}

int TFtpClient::ProgressCallback(void* self, int64_t, int64_t dlNow, int64_t, int64_t) {
    auto& client = *static_cast<TFtpClient*>(self);
    const int64_t now = NowMs();
    if (dlNow != client.FLastDataBytes) {
        client.FLastDataBytes = dlNow;
        client.FLastDataTick = now;
    }
    if (client.FDataPhase && now - client.FLastDataTick >= client.FDataTimeout * 1000) {
        client.FDataStalled = true;
        return 1;  // aborts the request
    }
    return 0;
}
