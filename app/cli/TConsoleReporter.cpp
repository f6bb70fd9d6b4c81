#include "TConsoleReporter.h"

#include <utility>

#include "settings/TLocalTime.h"
#include "settings/TTextFormat.h"

namespace {

// CR LF and lone CR become the platform's line end, so that a redirected log reads cleanly.
std::string WithLineFeeds(const std::string& message) {
    std::string text;
    text.reserve(message.size());
    for (size_t i = 0; i < message.size(); ++i) {
        if (message[i] == '\r') {
            text += '\n';
            if (i + 1 < message.size() && message[i + 1] == '\n') {
                ++i;
            }
        } else {
            text += message[i];
        }
    }
    return text;
}

}  // namespace

TConsoleReporter::TConsoleReporter(std::ostream& out, TRegionalSettings rs)
    : FOut(out), FRegionalSettings(std::move(rs)) {}

void TConsoleReporter::ToMainThread(const std::string& message) {
    std::lock_guard guard(FLock);
    if (!message.empty()) {
        FOut << TTextFormat::LogStamp(FRegionalSettings, TLocalTime::Now()) << ": "
             << WithLineFeeds(message);
    }
    FOut << '\n';
    FOut.flush();
}

void TConsoleReporter::PostSpeed(const std::string&) {}

void TConsoleReporter::SetRunning(bool) {}
