/*
 * Records each reporter callback into its own vector under one mutex, so a worker thread can post
 * while the test thread reads. Every accessor returns a copy of its vector taken under the lock,
 * so the caller works on a snapshot that later posts cannot change. LinesStartingWith and
 * LineBeforeFirst search such a snapshot from Lines() and take no lock of their own.
 */
#include "TRecordingReporter.h"

#include <algorithm>

void TRecordingReporter::WriteLine(const std::string& message) {
    std::lock_guard guard(FLock);
    FLines.push_back(message);
}

void TRecordingReporter::PostSpeed(const std::string& speed) {
    std::lock_guard guard(FLock);
    FSpeeds.push_back(speed);
}

void TRecordingReporter::SetRunning(bool running) {
    std::lock_guard guard(FLock);
    // Every call is kept, repeats included, so a test sees the whole sequence of running changes
    // and not only the last state.
    FRunning.push_back(running);
}

std::vector<std::string> TRecordingReporter::Lines() const {
    std::lock_guard guard(FLock);
    return FLines;
}

std::vector<std::string> TRecordingReporter::Speeds() const {
    std::lock_guard guard(FLock);
    return FSpeeds;
}

std::vector<bool> TRecordingReporter::RunningChanges() const {
    std::lock_guard guard(FLock);
    return FRunning;
}

std::string TRecordingReporter::Log() const {
    std::lock_guard guard(FLock);
    std::string all;
    for (const auto& line : FLines) {
        // Each line gets a trailing "\n": lines "a" and "b" give "a\nb\n", and no lines give "".
        all += line + "\n";
    }
    return all;
}

void TRecordingReporter::PostProgress(const TProgress& progress) {
    std::lock_guard<std::mutex> lock(FLock);
    FProgress.push_back(progress);
}

void TRecordingReporter::RunFinished(const TRunSummary& summary) {
    std::lock_guard<std::mutex> lock(FLock);
    FSummaries.push_back(summary);
}

std::vector<TProgress> TRecordingReporter::Progress() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FProgress;
}

std::vector<TRunSummary> TRecordingReporter::Summaries() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FSummaries;
}

void TRecordingReporter::ServerNotTrusted(const TServerIdentity& identity) {
    std::lock_guard<std::mutex> lock(FLock);
    FUntrusted.push_back(identity);
}

void TRecordingReporter::Retrying(const TRetryNotice& notice) {
    std::lock_guard<std::mutex> lock(FLock);
    FRetries.push_back(notice);
}

std::vector<TRetryNotice> TRecordingReporter::Retries() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FRetries;
}

std::vector<TServerIdentity> TRecordingReporter::Untrusted() const {
    std::lock_guard<std::mutex> lock(FLock);
    return FUntrusted;
}

std::vector<std::string> TRecordingReporter::LinesStartingWith(const std::string& prefix) const {
    std::vector<std::string> found;
    // Lines() takes FLock itself; locking it here as well would lock the same std::mutex twice on
    // one thread.
    for (const auto& line : Lines()) {
        // rfind from position 0 only reports a match that starts at index 0, so this is a prefix
        // test; an empty prefix matches every line.
        if (line.rfind(prefix, 0) == 0) {
            found.push_back(line);
        }
    }
    return found;
}

std::string TRecordingReporter::LineBeforeFirst(const std::string& prefix) const {
    const auto lines = Lines();
    const auto it = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.rfind(prefix, 0) == 0;
    });
    // No match gives end(), and a match on the first line has no line before it; both give "". For
    // lines "x", "Done 1", "Done 2" and prefix "Done", the result is "x".
    return it == lines.begin() || it == lines.end() ? "" : *(it - 1);
}
