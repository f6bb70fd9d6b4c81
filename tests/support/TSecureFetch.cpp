/*
 * Runs a single transfer on a fresh easy handle that the transport configures first; the URL,
 * credentials, an error buffer and a body collector are then set on top. The handle is driven
 * through a multi handle until it finishes. Code comes from the CURLMSG_DONE message and stays -1
 * if none arrives.
 */
#include "TSecureFetch.h"

#include <curl/curl.h>

#include "backup/base/TCurlHandle.h"

namespace {

// libcurl write callback: appends the chunk to the std::string given as WRITEDATA and returns the
// full byte count, since returning less makes libcurl abort the transfer.
size_t Collect(char* data, size_t size, size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

}  // namespace

TSecureFetch TSecureFetch::Run(TSecureTransport& transport, const std::string& path,
                               const std::string& user, const std::string& password) {
    TSecureFetch result;
    const TCurlHandle::TEasy easy = TCurlHandle::NewEasy();
    const TCurlHandle::TMulti owner = TCurlHandle::NewMulti();
    CURL* curl = easy.get();
    CURLM* multi = owner.get();
    // The buffer lives until Run returns, outlasting the transfer, and starts empty so Error is ""
    // when libcurl writes no message.
    char error[CURL_ERROR_SIZE] = "";
    const std::string url = transport.BaseUrl() + path;
    transport.Configure(curl);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERNAME, user.c_str());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, password.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
    // The body is written straight into result, which is returned only after the transfer has
    // ended.
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.Body);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 20L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    curl_multi_add_handle(multi, curl);
    // perform advances the transfer without blocking, and poll waits at most 100 ms for activity;
    // the loop ends once running drops to 0.
    for (int running = 1; running;) {
        curl_multi_perform(multi, &running);
        if (running) {
            curl_multi_poll(multi, nullptr, 0, 100, nullptr);
        }
    }
    int queued = 0;
    for (CURLMsg* msg = curl_multi_info_read(multi, &queued); msg;
         msg = curl_multi_info_read(multi, &queued)) {
        if (msg->msg == CURLMSG_DONE) {
            result.Code = msg->data.result;
        }
    }
    result.Error = error;
    // The easy handle is detached from the multi handle before both are released on return.
    curl_multi_remove_handle(multi, curl);
    return result;
}
