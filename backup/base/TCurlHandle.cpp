/*
 * Creates libcurl handles inside owning pointers, starting the library first, and turns a null
 * from libcurl into an EMurnoError.
 */
#include "backup/base/TCurlHandle.h"

#include <mutex>

#include "common/EMurnoError.h"
#include "common/Texts.h"

void TCurlHandle::GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

TCurlHandle::TEasy TCurlHandle::NewEasy() {
    GlobalInit();
    TEasy handle(curl_easy_init());
    if (!handle) {
        throw EMurnoError(TErrorKind::Internal, Texts::Backup::cCurlInitFailed);
    }
    return handle;
}

TCurlHandle::TMulti TCurlHandle::NewMulti() {
    GlobalInit();
    TMulti handle(curl_multi_init());
    if (!handle) {
        throw EMurnoError(TErrorKind::Internal, Texts::Backup::cCurlInitFailed);
    }
    return handle;
}

TCurlHandle::TSlist TCurlHandle::NewSlist(const std::vector<std::string>& lines) {
    TSlist list;
    for (const auto& line : lines) {
        curl_slist* longer = curl_slist_append(list.get(), line.c_str());
        if (!longer) {
            throw EMurnoError(TErrorKind::LocalFile, Texts::Backup::cOutOfMemory);
        }
        // curl_slist_append returns the list's head, which after the first line is the pointer
        // already owned; reset alone would free it, so ownership is released first. If an append
        // fails, the old list is still owned and is freed as the exception leaves.
        list.release();
        list.reset(longer);
    }
    return list;
}
