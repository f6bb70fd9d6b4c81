#pragma once

#include <string>

#include "backup/http/THttpClient.h"

// The dump script's reply body read without any connection, so that it can be tested on its
// own: the lines as they are logged and the dump file's name the reply gives.
struct TDumpReply {
    std::string Logged;  // every line of the body, each ended by CR LF
    std::string Name;    // the dump file's name; empty when the reply names none

    static TDumpReply Read(const std::string& body);
    // A reply the worker may take for the name of the dump: a valid file name on one line,
    // and not one that could name something else on the host (".", "..", a name that
    // begins or ends with a blank).
    static bool IsDumpName(const std::string& name);
    // The script's own answer to a missing or wrong password: 403 without a body. A web
    // server's 403 comes with a page.
    static bool IsPasswordRefusal(const THttpReply& reply);
};
