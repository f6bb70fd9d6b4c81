#include "app/cli/TConsoleReporter.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

constexpr int64_t cMiB = 1024 * 1024;

TProgress Packing(int64_t files, int64_t bytes) {
    TProgress p;
    p.Phase = TProgressPhase::Packing;
    p.FilesDone = files;
    p.FilesFound = 3021;
    p.BytesDone = bytes;
    p.BytesFound = 274 * cMiB;
    p.TotalKnown = true;
    return p;
}

// A terminal shows how far packing is on one line rewritten in place; the next log line
// clears it first. Anything else (a file, a pipe, --quiet, the download's progress) gets no
// status line at all, so logs and scripted output stay as they were.
TEST(TConsoleReporterTest, PackingProgressIsAStatusLineOnATerminalOnly) {
    struct TCase {
        const char* Name;
        bool StatusLine;
        bool Quiet;
        TProgressPhase Phase;
        bool Shown;
    };
    const TCase cases[] = {
        {"terminal, packing", true, false, TProgressPhase::Packing, true},
        {"terminal, download", true, false, TProgressPhase::Download, false},
        {"not a terminal", false, false, TProgressPhase::Packing, false},
        {"quiet terminal", true, true, TProgressPhase::Packing, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        std::ostringstream out;
        std::ostringstream err;
        TConsoleReporter reporter(out, err, false, c.Quiet, TRegionalSettings(), c.StatusLine);
        TProgress first = Packing(120, 84 * cMiB + 5);
        first.Phase = c.Phase;
        reporter.PostProgress(first);
        TProgress second = Packing(3021, 274 * cMiB);
        second.Phase = c.Phase;
        reporter.PostProgress(second);
        const std::string status = out.str();
        reporter.WriteLine("Vytvářím ZIP archiv (to může nějakou dobu trvat) ...");
        const std::string after = out.str().substr(status.size());

        if (c.Shown) {
            EXPECT_EQ(status,
                      "\r\033[KKomprimuji: 120 z 3021 souborů, 84 z 274 MiB"
                      "\r\033[KKomprimuji: 3021 z 3021 souborů, 274 z 274 MiB");
            EXPECT_EQ(after.rfind("\r\033[K", 0), 0u);
            EXPECT_EQ(after.find("\r\033[K", 1), std::string::npos);
        } else {
            EXPECT_EQ(status, "");
            EXPECT_EQ(after.find('\r'), std::string::npos);
        }
        EXPECT_EQ(after.find("Vytvářím ZIP archiv") != std::string::npos, !c.Quiet);
        EXPECT_EQ(err.str(), "");
    }
}

}  // namespace
