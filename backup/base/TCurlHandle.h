#pragma once

#include <curl/curl.h>

#include <memory>
#include <string>
#include <vector>

// Owners of libcurl's handles, so that no path (an exception included) leaks one or frees
// one while libcurl still points at it. Every owner starts the library first: libcurl is
// set up once per process, by whichever client comes first, and never torn down.
class TCurlHandle {
  public:
    struct TEasyDeleter {
        void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
    };
    struct TMultiDeleter {
        void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
    };
    struct TSlistDeleter {
        void operator()(curl_slist* list) const { curl_slist_free_all(list); }
    };
    using TEasy = std::unique_ptr<CURL, TEasyDeleter>;
    using TMulti = std::unique_ptr<CURLM, TMultiDeleter>;
    using TSlist = std::unique_ptr<curl_slist, TSlistDeleter>;

    // curl_global_init once for the whole process, before the first handle.
    static void GlobalInit();
    // Fresh handles; a failure to create one is an EMurnoError.
    static TEasy NewEasy();
    static TMulti NewMulti();
    // A list of the given lines; empty input gives an empty (null) list.
    static TSlist NewSlist(const std::vector<std::string>& lines);
};
