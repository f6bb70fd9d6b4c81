#include "backup/http/THttpClient.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include <strings.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "backup/base/ECancelled.h"
#include "backup/base/TCurlHandle.h"
#include "backup/http/EHttpTransportError.h"
#include "backup/http/THttpAddress.h"
#include "backup/http/THttpClientError.h"
#include "common/Texts.h"

namespace {

constexpr const char* cUserAgent = "User-Agent: Murno/" MURNO_VERSION;

using TClock = std::chrono::steady_clock;

// Why our own callbacks stopped an exchange.
enum class TStop { None, Idle, TooLong, Overall, Cancelled };

struct TCurlOutcome {
    CURLcode Code = CURLE_OK;
    long OsErrno = 0;
    std::string TlsText;
    TStop Stop = TStop::None;
    long Status = 0;
    std::string Reason;
};

// What one transfer's callbacks share.
struct TTransfer {
    std::string* Body = nullptr;
    long Status = 0;
    std::string Reason;
    std::chrono::milliseconds ReceiveTimeout{0};
    size_t MaxBody = 0;
    std::chrono::milliseconds OverallTimeout{0};
    TClock::time_point Started = TClock::now();
    const TCancel* Cancel = nullptr;
    TStop Stop = TStop::None;
    std::vector<curl_socket_t> Sockets;
    bool Connected = false;
    bool HeadEnded = false;
    TClock::time_point LastData = TClock::now();
    std::string ExtraCaFile;
    std::string VerifyName;
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<TTransfer*>(user);
    if (transfer->MaxBody != 0 && transfer->Body->size() + size * count > transfer->MaxBody) {
        transfer->Stop = TStop::TooLong;
        transfer->Body->append(data, transfer->MaxBody - transfer->Body->size());
        return 0;  // stops the exchange
    }
    transfer->Body->append(data, size * count);
    transfer->LastData = TClock::now();
    return size * count;
}

// "HTTP/1.1 404 Not Found": the code and the reason phrase after it.
void ReadStatusLine(std::string_view line, TTransfer& transfer) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
        line.remove_suffix(1);
    }
    const size_t codeStart = line.find(' ');
    if (codeStart == std::string_view::npos) {
        return;
    }
    const std::string_view rest = line.substr(codeStart + 1);
    long code = 0;
    size_t digits = 0;
    while (digits < rest.size() && digits < 3 && rest[digits] >= '0' && rest[digits] <= '9') {
        code = code * 10 + (rest[digits] - '0');
        ++digits;
    }
    if (digits != 3) {
        return;
    }
    transfer.Status = code;
    transfer.Reason = rest.size() > 4 ? std::string(rest.substr(4)) : std::string();
}

// A head ends with an empty line; a reply whose connection closed before it is incomplete
// even where libcurl accepts it. An interim reply's status line starts a new head.
size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* transfer = static_cast<TTransfer*>(user);
    const std::string_view line(data, size * count);
    if (line == "\r\n" || line == "\n") {
        transfer->HeadEnded = true;
    } else if (line.size() >= 5 && strncasecmp(line.data(), "HTTP/", 5) == 0) {
        transfer->HeadEnded = false;
        ReadStatusLine(line, *transfer);
    }
    transfer->LastData = TClock::now();
    return size * count;
}

int OnSocket(void* user, curl_socket_t socket, curlsocktype) {
    static_cast<TTransfer*>(user)->Sockets.push_back(socket);
    return CURL_SOCKOPT_OK;
}

bool AnyConnected(const std::vector<curl_socket_t>& sockets) {
    for (const curl_socket_t socket : sockets) {
        sockaddr_storage peer{};
        socklen_t length = sizeof(peer);
        if (getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &length) == 0) {
            return true;
        }
    }
    return false;
}

// libcurl calls this at least about once a second while a transfer waits. The clock for a
// silent peer starts once the TCP connection stands, so it covers the TLS handshake too;
// connecting keeps the system's own limit.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<TTransfer*>(user);
    const auto now = TClock::now();
    if (transfer->Cancel && transfer->Cancel->Requested()) {
        transfer->Stop = TStop::Cancelled;
        return 1;
    }
    if (transfer->OverallTimeout.count() > 0 &&
        now - transfer->Started >= transfer->OverallTimeout) {
        transfer->Stop = TStop::Overall;
        return 1;
    }
    if (!transfer->Connected) {
        if (AnyConnected(transfer->Sockets)) {
            transfer->Connected = true;
            transfer->LastData = now;
        }
        return 0;
    }
    if (now - transfer->LastData >= transfer->ReceiveTimeout) {
        transfer->Stop = TStop::Idle;
        return 1;
    }
    return 0;
}

// OpenSSL checks the name itself so that a mismatch is reported in its own words.
CURLcode OnSslContext(CURL*, void* sslContext, void* user) {
    auto* transfer = static_cast<TTransfer*>(user);
    auto* context = static_cast<SSL_CTX*>(sslContext);
    if (!transfer->ExtraCaFile.empty() &&
        SSL_CTX_load_verify_locations(context, transfer->ExtraCaFile.c_str(), nullptr) != 1) {
        return CURLE_SSL_CACERT_BADFILE;
    }
    X509_VERIFY_PARAM* param = SSL_CTX_get0_param(context);
    const std::string& name = transfer->VerifyName;
    if (X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str()) != 1 &&
        X509_VERIFY_PARAM_set1_host(param, name.c_str(), name.size()) != 1) {
        return CURLE_SSL_CONNECT_ERROR;
    }
    return CURLE_OK;
}

// libcurl names its TLS library and where it tried to connect; only the library's own words
// are kept.
std::string TlsText(CURL* handle, CURLcode code, const char* errorBuffer) {
    long verifyResult = X509_V_OK;
    curl_easy_getinfo(handle, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
    if (code == CURLE_PEER_FAILED_VERIFICATION && verifyResult != X509_V_OK) {
        return X509_verify_cert_error_string(verifyResult);
    }
    std::string text = errorBuffer;
    text = text.substr(0, text.find(" in connection to "));
    if (text.rfind("OpenSSL/", 0) == 0 && text.find(": ") != std::string::npos) {
        text.erase(0, text.find(": ") + 2);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) {
        text.pop_back();
    }
    return text;
}

template <typename T>
void Set(CURL* handle, CURLoption option, T value) {
    curl_easy_setopt(handle, option, value);
}

// The handle and the lists it points at. The handle is declared last so that it goes first,
// while the lists it points at still stand.
struct THandles {
    TCurlHandle::TSlist Headers;
    TCurlHandle::TSlist ConnectTo;
    TCurlHandle::TEasy Easy;
};

// A handle or list that cannot be made ends the attempt as libcurl's own failure to make it
// would, so that the caller sees a transport error like any other.
CURLcode MakeHandles(const THttpOptions& options, THandles& handles) {
    try {
        handles.Easy = TCurlHandle::NewEasy();
    } catch (const EMurnoError&) {
        return CURLE_FAILED_INIT;
    }
    try {
        // "Accept:" removes libcurl's own; the rest follow its Host and Authorization lines.
        handles.Headers = TCurlHandle::NewSlist(
            {"Accept:", "Keep-Alive: 300", "Connection: keep-alive", cUserAgent});
        if (!options.ConnectTo.empty()) {
            handles.ConnectTo = TCurlHandle::NewSlist({"::" + options.ConnectTo});
        }
    } catch (const EMurnoError&) {
        return CURLE_OUT_OF_MEMORY;
    }
    return CURLE_OK;
}

void PrepareTransfer(TTransfer& transfer, const THttpAddress& address, const THttpOptions& options,
                     const TCancel* cancel, std::string& body) {
    transfer.Body = &body;
    transfer.ReceiveTimeout = std::chrono::milliseconds(options.ReceiveTimeoutMs);
    transfer.MaxBody = options.MaxBodyBytes;
    transfer.OverallTimeout = std::chrono::milliseconds(options.TotalTimeoutMs);
    transfer.Cancel = cancel;
    transfer.ExtraCaFile = options.ExtraCaFile;
    transfer.VerifyName = address.Host();
    if (transfer.VerifyName.front() == '[') {
        transfer.VerifyName = transfer.VerifyName.substr(1, transfer.VerifyName.size() - 2);
    }
}

// What is asked and how: the target, the headers, the credentials and the form.
void SetRequest(CURL* handle, const THttpAddress& address, const THandles& handles, long ipResolve,
                const std::string* form) {
    // The target travels byte for byte; libcurl only learns where to connect from the URL.
    const std::string url = std::string(address.Tls() ? "https://" : "http://") + address.Host() +
                            ":" + std::to_string(address.Port()) + "/";
    Set(handle, CURLOPT_URL, url.c_str());
    Set(handle, CURLOPT_REQUEST_TARGET, address.Target().c_str());
    Set(handle, CURLOPT_PATH_AS_IS, 1L);
    Set(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    Set(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    Set(handle, CURLOPT_HTTPHEADER, handles.Headers.get());
    Set(handle, CURLOPT_FOLLOWLOCATION, 0L);
    Set(handle, CURLOPT_PROXY, "");
    Set(handle, CURLOPT_NOPROXY, "*");
    Set(handle, CURLOPT_IPRESOLVE, ipResolve);
    Set(handle, CURLOPT_FRESH_CONNECT, 1L);
    Set(handle, CURLOPT_FORBID_REUSE, 1L);
    Set(handle, CURLOPT_NOSIGNAL, 1L);
    if (address.HasUserInfo()) {
        Set(handle, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
        Set(handle, CURLOPT_USERNAME, address.User().c_str());
        Set(handle, CURLOPT_PASSWORD, address.Password().c_str());
    }
    if (handles.ConnectTo) {
        Set(handle, CURLOPT_CONNECT_TO, handles.ConnectTo.get());
    }
    if (form != nullptr) {
        Set(handle, CURLOPT_POSTFIELDS, form->data());
        Set(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form->size()));
    }
}

// Our callbacks watch the transfer: body and head, silence, the overall limit, a cancel and
// the certificate's name.
void SetCallbacks(CURL* handle, TTransfer& transfer, bool tls, char* errorBuffer) {
    Set(handle, CURLOPT_ERRORBUFFER, errorBuffer);
    Set(handle, CURLOPT_WRITEFUNCTION, &OnBody);
    Set(handle, CURLOPT_WRITEDATA, &transfer);
    Set(handle, CURLOPT_HEADERFUNCTION, &OnHeader);
    Set(handle, CURLOPT_HEADERDATA, &transfer);
    Set(handle, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    Set(handle, CURLOPT_XFERINFODATA, &transfer);
    Set(handle, CURLOPT_NOPROGRESS, 0L);
    Set(handle, CURLOPT_SOCKOPTFUNCTION, &OnSocket);
    Set(handle, CURLOPT_SOCKOPTDATA, &transfer);
    if (tls) {
        Set(handle, CURLOPT_SSL_CTX_FUNCTION, &OnSslContext);
        Set(handle, CURLOPT_SSL_CTX_DATA, &transfer);
    }
}

TCurlOutcome OutcomeOf(CURL* handle, CURLcode code, const TTransfer& transfer, bool tls,
                       const char* errorBuffer) {
    TCurlOutcome outcome;
    outcome.Code = code == CURLE_OK && !transfer.HeadEnded ? CURLE_PARTIAL_FILE : code;
    outcome.Stop = transfer.Stop;
    outcome.Status = transfer.Status;
    outcome.Reason = transfer.Reason;
    curl_easy_getinfo(handle, CURLINFO_OS_ERRNO, &outcome.OsErrno);
    if (outcome.Code != CURLE_OK && tls) {
        outcome.TlsText = TlsText(handle, outcome.Code, errorBuffer);
    }
    return outcome;
}

// One attempt over a fresh connection; body receives the reply's body.
TCurlOutcome Perform(const THttpAddress& address, const THttpOptions& options,
                     const TCancel* cancel, long ipResolve, const std::string* form,
                     std::string& body) {
    body.clear();
    THandles handles;
    if (const CURLcode failed = MakeHandles(options, handles); failed != CURLE_OK) {
        TCurlOutcome outcome;
        outcome.Code = failed;
        return outcome;
    }
    TTransfer transfer;
    PrepareTransfer(transfer, address, options, cancel, body);
    char errorBuffer[CURL_ERROR_SIZE] = "";
    CURL* handle = handles.Easy.get();
    SetRequest(handle, address, handles, ipResolve, form);
    SetCallbacks(handle, transfer, address.Tls(), errorBuffer);
    const CURLcode code = curl_easy_perform(handle);
    return OutcomeOf(handle, code, transfer, address.Tls(), errorBuffer);
}

// The reply of a completed exchange; anything else is thrown.
THttpReply ReplyOf(const TCurlOutcome& outcome, std::string body) {
    if (outcome.Stop == TStop::Cancelled) {
        throw ECancelled(Texts::Backup::cInterrupted);
    }
    if (outcome.Stop == TStop::TooLong) {
        if (outcome.Status >= 400) {
            return {outcome.Status, outcome.Reason, std::move(body), true};
        }
        throw EHttpTransportError(10040, Texts::Backup::cMessageTooLong);
    }
    if (outcome.Code != CURLE_OK) {
        const THttpClientError::TError error =
            THttpClientError::FromCurl(outcome.Code, outcome.OsErrno, outcome.TlsText);
        throw EHttpTransportError(error.Number, error.Description);
    }
    return {outcome.Status, outcome.Reason, std::move(body), false};
}

}  // namespace

THttpClient::THttpClient(THttpOptions options, TCancelPtr cancel)
    : FOptions(std::move(options)), FCancel(std::move(cancel)) {
    TCurlHandle::GlobalInit();
}

THttpReply THttpClient::Get(const std::string& url) {
    return Exchange(url, nullptr);
}

THttpReply THttpClient::Post(const std::string& url, const std::string& form) {
    return Exchange(url, &form);
}

THttpReply THttpClient::Exchange(const std::string& url, const std::string* form) {
    std::optional<THttpAddress> address;
    try {
        address.emplace(url);
    } catch (const EMurnoError&) {
        throw EHttpTransportError(10022, Texts::Backup::cInvalidArgument);
    }
    // IPv4 first; only a name without an IPv4 address is looked up again for IPv6.
    const bool ipv6Literal = address->Host().front() == '[';
    std::string body;
    TCurlOutcome outcome =
        Perform(*address, FOptions, FCancel.get(),
                ipv6Literal ? CURL_IPRESOLVE_WHATEVER : CURL_IPRESOLVE_V4, form, body);
    if (outcome.Code == CURLE_COULDNT_RESOLVE_HOST && !ipv6Literal) {
        outcome = Perform(*address, FOptions, FCancel.get(), CURL_IPRESOLVE_WHATEVER, form, body);
    }
    return ReplyOf(outcome, std::move(body));
}
