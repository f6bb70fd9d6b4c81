/*
 * Turns the dump script's body into a log text and, when the whole body forms one acceptable name,
 * that name.
 */
#include "backup/run/TDumpReply.h"

#include "common/TText.h"
#include "settings/TdmUtils.h"

TDumpReply TDumpReply::Read(const std::string& body) {
    TDumpReply reply;
    std::string name;
    for (const std::string& line : TText::SplitLines(body)) {
        reply.Logged += TText::OneLine(line) + "\r\n";
        name += line + "\r\n";
    }
    // Trailing line breaks are cut, so a one-line body gives that line; a body of two lines keeps
    // an inner CR LF and fails IsDumpName.
    while (!name.empty() && (name.back() == '\r' || name.back() == '\n')) {
        name.pop_back();
    }
    if (IsDumpName(name)) {
        reply.Name = name;
    }
    return reply;
}

bool TDumpReply::IsDumpName(const std::string& name) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    return name.find_first_of("\r\n") == std::string::npos && TdmUtils::IsValidFileName(name) &&
           name != "." && name != ".." && !blank(name.front()) && !blank(name.back());
}

bool TDumpReply::IsPasswordRefusal(const THttpReply& reply) {
    constexpr long cForbidden = 403;
    return reply.Status == cForbidden && reply.Body.empty();
}
