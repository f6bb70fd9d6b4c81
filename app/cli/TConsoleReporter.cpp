#include "TConsoleReporter.h"

#include <utility>

#include "backup/base/TLeftBehind.h"
#include "backup/run/TLogText.h"
#include "common/Texts.h"
#include "settings/TLocalTime.h"
#include "settings/TTextFormat.h"

namespace {

// Back to the start of the line and erase it (VT100, which every terminal emulator speaks).
constexpr const char* cClearLine = "\r\033[K";

bool StartsWithAny(const std::string& message, const auto& starts) {
    for (const char* start : starts) {
        if (message.rfind(start, 0) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

TConsoleReporter::TConsoleReporter(std::ostream& out, std::ostream& err, bool errIsOut, bool quiet,
                                   TRegionalSettings rs, bool statusLine)
    : FOut(out),
      FErr(err),
      FErrIsOut(errIsOut),
      FQuiet(quiet),
      FStatusLine(statusLine && !quiet),
      FRegionalSettings(std::move(rs)) {}

void TConsoleReporter::WriteLine(const std::string& message) {
    std::lock_guard guard(FLock);
    // What follows a failure (the clean-up's lines) explains what was left behind.
    FFailing = FFailing || StartsWithAny(message, Texts::Cli::FailureLineStarts);
    // Clear text on a server without TLS is how the hosting is, not a fault of this run:
    // the log says so every time, the error stream (mailed by cron) would repeat it daily.
    const bool warning = StartsWithAny(message, Texts::Cli::WarningLineStarts) &&
                         message != Texts::Security::PlainText;
    Write(message, FFailing || warning);
}

void TConsoleReporter::Note(const std::string& message, bool failure) {
    std::lock_guard guard(FLock);
    Write(message, failure);
}

void TConsoleReporter::Write(const std::string& message, bool failure) {
    const std::string lines =
        TLogText::Lines(TTextFormat::LogStamp(FRegionalSettings, TLocalTime::Now()), message);
    if (FStatusShown) {
        FOut << cClearLine;
        FStatusShown = false;
    }
    if (!FQuiet) {
        FOut << lines << std::flush;
    }
    if (failure && (FQuiet || !FErrIsOut)) {
        FErr << lines << std::flush;
    }
}

void TConsoleReporter::PostSpeed(const std::string&) {}

void TConsoleReporter::SetRunning(bool) {}

void TConsoleReporter::PostProgress(const TProgress& progress) {
    if (!FStatusLine || progress.Phase != TProgressPhase::Packing) {
        return;
    }
    constexpr int64_t cMiB = 1024 * 1024;
    std::lock_guard guard(FLock);
    FOut << cClearLine
         << Texts::Cli::PackingProgress(progress.FilesDone, progress.FilesFound,
                                        progress.BytesDone / cMiB, progress.BytesFound / cMiB)
         << std::flush;
    FStatusShown = true;
}

void TConsoleReporter::ServerNotTrusted(const TServerIdentity&) {
    FUntrusted = true;
}

// The end of an unattended run repeats what needs a person's hand, on err too: cron mails it
// even when the log's own lines about it scrolled by long before.
void TConsoleReporter::RunFinished(const TRunSummary& summary) {
    for (const std::string& line : TLeftBehindText::Lines(summary.DumpLeft, summary.LeftOut)) {
        Write(line, true);
    }
}
