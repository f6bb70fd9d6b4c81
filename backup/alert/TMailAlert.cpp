#include "backup/alert/TMailAlert.h"

#include <QByteArray>
#include <QDateTime>

#include <memory>
#include <vector>

#include "backup/base/TCurlErrorKind.h"
#include "backup/base/TCurlHandle.h"
#include "common/EMurnoError.h"
#include "common/Texts.h"

namespace {

constexpr long cConnectSeconds = 30;
constexpr long cWholeSeconds = 120;

struct TMimeDeleter {
    void operator()(curl_mime* mime) const { curl_mime_free(mime); }
};

// A header value in UTF-8 as RFC 2047 allows it anywhere: Base64 in one encoded word.
std::string EncodedWord(const std::string& text) {
    return "=?UTF-8?B?" + QByteArray::fromStdString(text).toBase64().toStdString() + "?=";
}

std::string Host(const std::string& server) {
    return server.find(':') != std::string::npos ? "[" + server + "]" : server;
}

// Who the mail is from: the login when it is an address (servers refuse other senders), else
// the recipient, who then sends it to themselves.
std::string Sender(const TMailSettings& mail) {
    return mail.User.find('@') != std::string::npos ? mail.User : mail.Recipient;
}

void Check(CURLcode code, const char* error) {
    if (code != CURLE_OK) {
        // A certificate that does not prove the server's name is a matter of trust here: the
        // person must choose the authority in the settings.
        const TErrorKind kind = code == CURLE_PEER_FAILED_VERIFICATION ? TErrorKind::Untrusted
                                                                       : TCurlErrorKind::Of(code);
        throw EMurnoError(
            kind, Texts::Alerts::MailFailed(*error != 0 ? error : curl_easy_strerror(code)));
    }
}

}  // namespace

void TMailAlert::Send(const TMailSettings& mail, const TAlert& alert) {
    TCurlHandle::TEasy curl = TCurlHandle::NewEasy();
    CURL* h = curl.get();
    char error[CURL_ERROR_SIZE] = {};
    const std::string scheme = mail.Security == TMailSecurity::Tls ? "smtps://" : "smtp://";
    const std::string url = scheme + Host(mail.Server) + ":" + std::to_string(mail.Port);
    const std::string from = Sender(mail);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!mail.CaFile.empty()) {
        // Replaces only the bundle file; the system's folder of authorities (libcurl's CA
        // path) stays, so public servers are still trusted as well.
        curl_easy_setopt(h, CURLOPT_CAINFO, mail.CaFile.c_str());
    }
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, cConnectSeconds);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, cWholeSeconds);
    if (!mail.User.empty()) {
        curl_easy_setopt(h, CURLOPT_USERNAME, mail.User.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, mail.Password.c_str());
    }
    const std::string mailFrom = "<" + from + ">";
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, mailFrom.c_str());
    const TCurlHandle::TSlist recipients = TCurlHandle::NewSlist({"<" + mail.Recipient + ">"});
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, recipients.get());
    const std::string date = QDateTime::currentDateTime().toString(Qt::RFC2822Date).toStdString();
    const TCurlHandle::TSlist headers = TCurlHandle::NewSlist(
        {"Date: " + date, "From: Murno <" + from + ">", "To: <" + mail.Recipient + ">",
         "Subject: " + EncodedWord(alert.Title)});
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

    std::unique_ptr<curl_mime, TMimeDeleter> mime(curl_mime_init(h));
    curl_mimepart* text = curl_mime_addpart(mime.get());
    curl_mime_data(text, alert.Body.c_str(), CURL_ZERO_TERMINATED);
    curl_mime_type(text, "text/plain; charset=UTF-8");
    curl_mime_encoder(text, "quoted-printable");
    if (!alert.Attachment.empty()) {
        curl_mimepart* record = curl_mime_addpart(mime.get());
        Check(curl_mime_filedata(record, alert.Attachment.c_str()), error);
        curl_mime_type(record, "text/plain; charset=UTF-8");
        curl_mime_encoder(record, "base64");
    }
    curl_easy_setopt(h, CURLOPT_MIMEPOST, mime.get());
    Check(curl_easy_perform(h), error);
}
