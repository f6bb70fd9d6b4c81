// A retrieval that broke off goes on only where the server proves it sends the same file
// from the right place; otherwise the file comes again from its first byte, and the local
// copy always holds exactly one version of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "backup/ftp/TFtpDownload.h"
#include "common/Texts.h"
#include "support/TFtpTestServer.h"
#include "support/TRecordingReporter.h"
#include "support/TTempDir.h"
#include "support/TestData.h"
#include "support/TestFiles.h"

namespace {

const std::string cBig = Noise(900000, 1);
// The server sends half of the first transfer, then closes the connection.
const size_t cFirstPart = cBig.size() / 2;

struct TResumeCase {
    const char* Name;
    std::vector<std::string> Switches;
    std::string Replacement;         // big.bin's content after the break, or "": unchanged
    std::vector<std::string> Lines;  // the lines after the retry line, in order
    size_t Retrievals;               // RETR of big.bin the server sees
    size_t Rests;                    // REST the server sees
};

void PrintTo(const TResumeCase& c, std::ostream* os) {
    *os << c.Name;
}

class FtpResumeTest : public ::testing::TestWithParam<TResumeCase> {};

TEST_P(FtpResumeTest, TheLocalCopyHoldsExactlyOneVersion) {
    const TResumeCase& c = GetParam();
    TFtpTestServer server;
    server.AddFile("www/a.txt", "A");
    server.AddFile("www/big.bin", cBig);
    server.AddFile("www/z.txt", "Z");
    TTempDir spare;
    std::vector<std::string> switches = {"--drop-retr-once", "big.bin"};
    if (!c.Replacement.empty()) {
        WriteFileBytes(spare / "next.bin", c.Replacement);
        switches.insert(switches.end(), {"--replace-after-drop", "big.bin=" + spare / "next.bin"});
    }
    switches.insert(switches.end(), c.Switches.begin(), c.Switches.end());
    server.Start(switches);

    TFtpClient ftp;
    TRecordingReporter reporter;
    TRegionalSettings regional;
    std::vector<std::string> lfile;
    TTempDir tmp;
    TRunSettings settings;
    settings.FtpAddress = server.Address();
    settings.FtpUserName = TFtpTestServer::User;
    settings.FtpPassword = TFtpTestServer::Password;
    settings.FtpDir = "/www/";
    settings.FtpConnections = 2;
    settings.Retries = 3;
    TFtpDownload download(ftp, reporter, regional, lfile);
    download.SetRetryDelay(std::chrono::milliseconds(20));
    download.Run(settings, tmp.Path());

    const std::string expected = c.Replacement.empty() ? cBig : c.Replacement;
    EXPECT_TRUE(ReadFileBytes(tmp / "big.bin") == expected)
        << "the copy is not one version of the file\n"
        << reporter.Log();
    const std::vector<std::string> lines = reporter.Lines();
    const auto retry = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("Dočasná chyba (", 0) == 0;
    });
    ASSERT_NE(retry, lines.end()) << reporter.Log();
    const std::vector<std::string> after(retry + 1, lines.end());
    ASSERT_GE(after.size(), c.Lines.size()) << reporter.Log();
    EXPECT_EQ(
        std::vector<std::string>(after.begin(), after.begin() + static_cast<long>(c.Lines.size())),
        c.Lines)
        << reporter.Log();
    const auto retrievals = server.Commands({"RETR"});
    EXPECT_EQ(std::count(retrievals.begin(), retrievals.end(), "RETR /www/big.bin"),
              static_cast<long>(c.Retrievals))
        << reporter.Log();
    // A resumption starts a little before the break: the overlap is compared, not trusted.
    const auto rests = server.Commands({"REST"});
    EXPECT_EQ(rests.size(), c.Rests) << reporter.Log();
    for (const std::string& rest : rests) {
        const long offset = std::stol(rest.substr(5));
        EXPECT_GT(offset, 0);
        EXPECT_LE(offset, static_cast<long>(cFirstPart) - TFtpDownload::cResumeOverlap);
    }
    EXPECT_EQ(ReadFileBytes(tmp / "z.txt"), "Z");
}

const std::string cShown = "/www/big.bin";

INSTANTIATE_TEST_SUITE_P(
    Cases, FtpResumeTest,
    ::testing::Values(
        TResumeCase{"SameFileGoesOn", {}, "", {"Stahuji /www/z.txt"}, 2, 1},
        // REST answered 350, then the file from byte 0: the overlap shows the file's start.
        TResumeCase{"RestIgnoredFetchesAgain",
                    {"--rest-ignored"},
                    "",
                    {Texts::Backup::RestIgnoredRefetch(cShown), "Stahuji /www/z.txt"},
                    3,
                    1},
        // Other bytes at the same length: only the overlap shows it.
        TResumeCase{"ChangedBytesFetchAgain",
                    {},
                    Noise(900000, 2),
                    {Texts::Backup::FileChangedRefetch(cShown), "Stahuji /www/z.txt"},
                    3,
                    1},
        // Shorter than what had arrived: the server refuses the retrieval from the offset.
        TResumeCase{"ShrunkFetchesAgain",
                    {},
                    Noise(300000, 3),
                    {Texts::Backup::FileChangedRefetch(cShown),
                     Texts::Backup::SizeChanged(cShown, 900000, 300000), "Stahuji /www/z.txt"},
                    3,
                    1},
        // Appended to: the overlap matches and the rest comes from the grown file, so the copy
        // is the new version whole, named as changed since the listing.
        TResumeCase{"GrownGoesOnAsTheNewVersion",
                    {},
                    cBig + "appended",
                    {Texts::Backup::SizeChanged(cShown, 900000, 900008), "Stahuji /www/z.txt"},
                    2,
                    1}),
    [](const auto& testInfo) { return std::string(testInfo.param.Name); });

}  // namespace
