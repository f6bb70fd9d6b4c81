#include "backup/TDumpRequest.h"

#include <utility>

#include "backup/EHttpTransportError.h"
#include "common/Texts.h"

TDumpRequest::TDumpRequest(const TdmUtils& dmUtils, TReporter& reporter, THttpOptions options)
    : FdmUtils(dmUtils), FReporter(reporter), FOptions(std::move(options)) {}

TDumpResult TDumpRequest::DoDatabaseBackup(const std::string& BackupScript,
                                           const std::string& BackupPassword) {
    namespace T = Texts::Backup;
    if (BackupScript.empty()) {
        FReporter.ToMainThread(T::cDumpNoScript);
        FReporter.ToMainThread(T::cDumpSkipped);
        return TDumpResult::Skipped();
    }

    const std::string password = FdmUtils.FromFish(BackupPassword);
    FReporter.ToMainThread(T::cDumpWaiting);

    std::string body;
    try {
        // Encoded, a blank, "&", "#", "+" or a line break in the password can neither cut
        // the query short nor add to the request.
        body = THttpClient(FOptions).Get(BackupScript + "?zal=" + QueryEncode(password));
    } catch (const EHttpTransportError& error) {
        FReporter.ToMainThread(T::cDumpFailed);
        FReporter.ToMainThread(T::DumpError(error.Number(), error.what()));
        return TDumpResult::Failed();
    }

    std::string reply;
    for (const std::string& line : ReplyLines(body)) {
        reply += line + "\r\n";
    }
    FReporter.ToMainThread(reply);

    std::string name = reply;
    while (!name.empty() && (name.back() == '\r' || name.back() == '\n')) {
        name.pop_back();
    }
    if (name.find_first_of("\r\n") == std::string::npos && TdmUtils::IsValidFileName(name)) {
        return TDumpResult::Dump(name);
    }
    FReporter.ToMainThread(T::cDumpRefused);
    // A completed exchange has no transport error.
    FReporter.ToMainThread(T::DumpError(0, ""));
    return TDumpResult::Failed();
}

std::vector<std::string> TDumpRequest::ReplyLines(const std::string& body) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c != '\r' && c != '\n') {
            line += c;
            continue;
        }
        lines.push_back(std::move(line));
        line.clear();
        if (c == '\r' && i + 1 < body.size() && body[i + 1] == '\n') {
            ++i;
        }
    }
    if (!line.empty()) {
        lines.push_back(std::move(line));
    }
    return lines;
}

std::string TDumpRequest::QueryEncode(const std::string& text) {
    static constexpr char cHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
            (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' || byte == '.' ||
            byte == '~') {
            out += c;
        } else {
            out += '%';
            out += cHex[byte >> 4];
            out += cHex[byte & 0x0F];
        }
    }
    return out;
}
