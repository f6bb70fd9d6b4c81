/*
 * Makes one GET to a site's monitoring address through libcurl: it checks the address's shape,
 * appends "/fail" after a failed run, follows redirects only to https, discards the body, and
 * turns transport failures and error statuses into EMurnoError with a matching kind.
 */
#include "backup/alert/TWebAlert.h"

#include <curl/curl.h>

#include "backup/base/TCurlErrorKind.h"
#include "backup/base/TCurlHandle.h"
#include "common/EMurnoError.h"
#include "common/Texts.h"

namespace {

constexpr long cConnectSeconds = 15;
constexpr long cWholeSeconds = 30;
constexpr long cFirstErrorStatus = 400;

// Reporting every byte as taken lets libcurl treat the body as consumed; returning less would
// abort the transfer.
size_t Discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

}  // namespace

std::string TWebAlert::AddressFor(const std::string& address, bool succeeded) {
    if (succeeded) {
        return address;
    }
    return address + (address.ends_with('/') ? "fail" : "/fail");
}

bool TWebAlert::Usable(const std::string& address) {
    // Only the scheme prefix, case-sensitive, and blanks or line breaks are checked.
    return (address.starts_with("http://") || address.starts_with("https://")) &&
           address.find_first_of(" \t\r\n") == std::string::npos;
}

void TWebAlert::Call(const std::string& address, bool succeeded) {
    namespace A = Texts::Alerts;
    if (!Usable(address)) {
        throw EMurnoError(TErrorKind::AddressUnusable, A::WebFailed(A::WebAddressUnusable));
    }
    const std::string url = AddressFor(address, succeeded);
    TCurlHandle::TEasy curl = TCurlHandle::NewEasy();
    CURL* h = curl.get();
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    // The first address may be http, but a redirect may lead only to https.
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, cConnectSeconds);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, cWholeSeconds);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Murno");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, Discard);
    const CURLcode code = curl_easy_perform(h);
    // libcurl's own message in the error buffer is preferred; when it is empty, the generic text
    // for the code is used.
    if (code != CURLE_OK) {
        throw EMurnoError(TCurlErrorKind::Of(code),
                          A::WebFailed(*error != 0 ? error : curl_easy_strerror(code)));
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    // The status is that of the last response after redirects; 404 gets its own kind, and every
    // other status from 400 up counts as refused.
    if (status >= cFirstErrorStatus) {
        throw EMurnoError(status == 404 ? TErrorKind::NotFound : TErrorKind::ServerRefused,
                          A::WebFailed(A::WebStatus(status)));
    }
}
