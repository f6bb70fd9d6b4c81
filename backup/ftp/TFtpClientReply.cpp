/*
 * Reads FTP reply lines and FEAT feature lines without any connection or state. Code is the base
 * parser: Text, RefusedAtLogin and SaysTruncated build on it, and Kind turns to TooManyConnections
 * for 530. FEAT lines are matched by an upper-cased prefix after their leading blank.
 */
#include "backup/ftp/TFtpClientReply.h"

#include "common/TText.h"

int TFtpClientReply::Code(std::string_view line) {
    // A final line has three digits and then a blank; "226-Ready" has '-' at index 3 and gives 0.
    if (line.size() < 4 || line[3] != ' ') {
        return 0;
    }
    int code = 0;
    for (size_t i = 0; i < 3; ++i) {
        if (line[i] < '0' || line[i] > '9') {
            return 0;
        }
        // For "550 Gone" this builds 5, then 55, then 550.
        code = code * 10 + (line[i] - '0');
    }
    return code;
}

std::string TFtpClientReply::Text(std::string_view line) {
    // A line with code 0 keeps its whole text; otherwise the code and its blank (four characters)
    // are dropped.
    return Code(line) == 0 ? std::string(line) : std::string(line.substr(4));
}

std::string TFtpClientReply::ListCommand(const std::vector<std::string>& featReplyLines) {
    for (const auto& line : featReplyLines) {
        // Feature lines start with one blank: " MLST type*;size*;"
        if (line.size() < 2 || line.front() != ' ') {
            continue;
        }
        // With no second blank, find gives npos, and npos - 1 as a length reaches the line's end,
        // so " MLSD" gives "MLSD".
        const std::string word =
            TText::UpperAscii(std::string_view(line).substr(1, line.find(' ', 1) - 1));
        if (word == "MLST" || word == "MLSD") {
            return "MLSD";
        }
    }
    return "LIST -a";
}

namespace {

bool OffersFeature(const std::vector<std::string>& featReplyLines, std::string_view feature) {
    for (const auto& line : featReplyLines) {
        if (line.size() > 1 && line.front() == ' ' &&
            TText::UpperAscii(std::string_view(line).substr(1)).rfind(feature, 0) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool TFtpClientReply::OffersRestStream(const std::vector<std::string>& featReplyLines) {
    return OffersFeature(featReplyLines, "REST STREAM");
}

bool TFtpClientReply::OffersMfmt(const std::vector<std::string>& featReplyLines) {
    return OffersFeature(featReplyLines, "MFMT");
}

bool TFtpClientReply::RefusedAtLogin(const std::vector<std::string>& replyLines) {
    for (const auto& line : replyLines) {
        const int code = Code(line);
        // Any 4xx or 5xx that comes before another final reply is taken as a refusal at login.
        if (code >= 400) {
            return true;
        }
        // Preliminary replies, the greeting, "need password", "need account".
        if (code >= 200 && code != 220 && code != 331 && code != 332) {
            // Lines with code 0 or 1xx pass on to the next line.
            return false;
        }
    }
    return false;
}

bool TFtpClientReply::TooManyConnections(int code, std::string_view text) {
    if (code == 421) {
        return true;
    }
    if (code != 530) {
        return false;
    }
    const std::string upper = TText::UpperAscii(text);
    // The search ignores case: "530 Too many users" counts.
    return upper.find("TOO MANY") != std::string::npos ||
           upper.find("MAXIMUM") != std::string::npos || upper.find("LIMIT") != std::string::npos;
}

TErrorKind TFtpClientReply::Kind(int code, std::string_view text) {
    switch (code) {
        case 421:
        case 425:  // the data connection could not be opened (its passive port was taken)
            return TErrorKind::Transient;
        case 426:
            return TErrorKind::ConnectionLost;
        case 530:
            return TooManyConnections(code, text) ? TErrorKind::TooManyConnections
                                                  : TErrorKind::LoginRefused;
        case 332:
        case 532:
            return TErrorKind::LoginRefused;
        case 522:
        case 534:
            return TErrorKind::Tls;
        case 500:
        case 501:
        case 502:
        case 503:
        case 504:
            return TErrorKind::Protocol;
    }
    // Every other code refuses one request only: 450, 550, 553, ...
    return TErrorKind::ServerRefused;
}

TFtpClientReply::TListRetry TFtpClientReply::AfterFailedListing(int lastErrorCode,
                                                                const std::string& listCommand) {
    if (lastErrorCode == 0) {
        // A folder that silently counted as empty would lose its files.
        return TListRetry::Again;
    }
    // For 501, 501 / 100 is 5 and plain LIST is tried; for 450 nothing is retried.
    if (listCommand == "LIST -a" && lastErrorCode / 100 == 5) {
        return TListRetry::PlainList;
    }
    return TListRetry::None;
}

bool TFtpClientReply::SaysTruncated(std::string_view line) {
    // A line with no code is searched whole, so "truncated" anywhere in it counts.
    return TText::LowerAscii(Text(line)).find("truncated") != std::string::npos;
}
