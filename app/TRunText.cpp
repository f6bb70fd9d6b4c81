/*
 * Formats the figures the window shows during and after a run. Bytes and Duration are the building
 * blocks that Progress, Summary and the restore and sites texts share. Progress and PerMille read
 * the same TProgress. Files and bytes taken from the previous archive are reported apart from
 * those fetched in both Progress and Summary, but PerMille counts reused bytes as done.
 */
#include "app/TRunText.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "backup/base/TLeftBehind.h"
#include "common/Texts.h"

namespace W = Texts::Window;

std::string TRunText::Bytes(const TRegionalSettings& rs, int64_t bytes) {
    // The list starts at kB because anything below 1024 is printed as whole bytes, and it ends at
    // TB, where larger values stay. A negative count such as -5 gives "-5 B".
    static const char* const units[] = {" kB", " MB", " GB", " TB"};
    if (bytes < 1024) {
        return std::to_string(bytes) + " B";
    }
    double value = static_cast<double>(bytes) / 1024.0;
    size_t unit = 0;
    // For 5 GiB: 5368709120 / 1024 = 5242880 kB, then 5120 MB, then 5.0 with unit 2, giving "5.0
    // GB" before the separator is applied.
    while (value >= 1024.0 && unit + 1 < std::size(units)) {
        value /= 1024.0;
        ++unit;
    }
    char digits[32];
    // One decimal is printed, then the first '.' is replaced by the user's separator, so 1536
    // bytes become "1,5 kB" with a comma. Text without a '.' is kept as printed.
    std::snprintf(digits, sizeof digits, "%.1f", value);
    std::string text = digits;
    const size_t point = text.find('.');
    if (point != std::string::npos) {
        text.replace(point, 1, rs.DecimalSeparator);
    }
    return text + units[unit];
}

std::string TRunText::Duration(int64_t milliseconds) {
    // Rounds to the nearest second: 1499 ms gives 1 s and 1500 ms gives 2 s. A negative input
    // rounds toward zero and is then clamped, so -2000 ms gives 0.
    const int64_t seconds = std::max<int64_t>(0, (milliseconds + 500) / 1000);
    const int64_t h = seconds / 3600;
    const int64_t m = seconds / 60 % 60;
    const int64_t s = seconds % 60;
    char text[48];
    // Hours appear only when non-zero. 3723000 ms gives "1:02:03", and 7000 ms gives "0:07" with
    // unpadded minutes.
    if (h > 0) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(h),
                      static_cast<long long>(m), static_cast<long long>(s));
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(m),
                      static_cast<long long>(s));
    }
    return text;
}

const char* TRunText::Doing(TProgressPhase phase) {
    switch (phase) {
        case TProgressPhase::Download:
            return W::Downloaded;
        case TProgressPhase::Packing:
            return W::Packed;
        case TProgressPhase::Upload:
            return W::Uploaded;
    }
    // Reached only for a value outside the listed phases.
    return W::Downloaded;
}

std::string TRunText::Progress(const TRegionalSettings& rs, const TProgress& p) {
    // Files taken from the previous archive are told apart from those to fetch.
    const int64_t bytesToFetch = p.BytesFound - p.ReusedBytes;
    std::string text = Doing(p.Phase);
    // Counts leave out reused files. With 50 found, 12 done and 10 reused, the counts shown are 2
    // and 40.
    text += std::to_string(p.FilesDone - p.ReusedFiles) + W::Of +
            std::to_string(p.FilesFound - p.ReusedFiles);
    if (!p.TotalKnown) {
        text += W::FoundSoFar;
    }
    text += W::Files;
    text += ", " + Bytes(rs, p.BytesDone);
    // Without sizes in the listing only the bytes received can be told.
    if (bytesToFetch >= p.BytesDone && bytesToFetch > 0) {
        text += W::Of + Bytes(rs, bytesToFetch);
    }
    if (p.ReusedFiles > 0) {
        text +=
            W::Reused + std::to_string(p.ReusedFiles) + W::Files + ", " + Bytes(rs, p.ReusedBytes);
    }
    // The speed itself is the status bar's one figure.
    if (p.BytesPerSecond > 0 && p.TotalKnown && bytesToFetch > p.BytesDone) {
        // With 30 MB still to fetch at 2 MB/s, 15 s is left, printed as "0:15". No estimate is
        // given before the total is known or without a speed.
        const double left = static_cast<double>(bytesToFetch - p.BytesDone) / p.BytesPerSecond;
        text += W::TimeLeft + Duration(static_cast<int64_t>(left * 1000.0));
    }
    return text;
}

std::string TRunText::Summary(const TRegionalSettings& rs, const TRunSummary& s) {
    std::string text;
    switch (s.Outcome) {
        case TRunOutcome::Success:
            text = W::Succeeded;
            break;
        case TRunOutcome::Failure:
            text = W::Failed;
            break;
        case TRunOutcome::Cancelled:
            text = W::Interrupted;
            break;
        case TRunOutcome::Incomplete:
            text = W::NoArchive;
            break;
        case TRunOutcome::Partial:
            text = W::Partial;
            break;
    }
    // Every outcome, including Cancelled and Incomplete, gets the file and byte counts.
    text += ": " + std::to_string(s.Files) + W::Files + ", " + Bytes(rs, s.Bytes);
    if (s.ReusedFiles > 0) {
        text +=
            W::Reused + std::to_string(s.ReusedFiles) + W::Files + ", " + Bytes(rs, s.ReusedBytes);
    }
    // The archive size appears only when an archive path was recorded.
    if (!s.ArchivePath.empty()) {
        text += W::SummaryArchive + Bytes(rs, s.ArchiveBytes);
    }
    text += W::SummaryDuration + Duration(s.DurationMs);
    // The reason is appended only for Failure, not for Partial or Incomplete.
    if (s.Outcome == TRunOutcome::Failure && !s.Reason.empty()) {
        text += "\n" + s.Reason;
    }
    // What stays on the host and what the archive lacks, as the command line's last lines say.
    for (const std::string& line : TLeftBehindText::Lines(s.DumpLeft, s.LeftOut)) {
        text += "\n" + line;
    }
    if (!s.LogFailure.empty()) {
        text += "\n" + s.LogFailure;
    }
    return text;
}

int TRunText::PerMille(const TProgress& p) {
    // A file taken from the previous archive is done with all its bytes.
    const int64_t bytesDone = p.BytesDone + p.ReusedBytes;
    // When the done bytes exceed the found bytes, as with a listing without sizes, the file ratio
    // is used instead. With neither known, -1 tells the caller there is nothing to show.
    // Multiplying before dividing keeps integer precision.
    if (p.BytesFound > 0 && p.BytesFound >= bytesDone) {
        return static_cast<int>(bytesDone * 1000 / p.BytesFound);
    }
    if (p.FilesFound > 0) {
        return static_cast<int>(p.FilesDone * 1000 / p.FilesFound);
    }
    return -1;
}
