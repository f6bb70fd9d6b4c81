// Transient faults in the middle of a walk: the connection that broke is made again and the
// request tried again after a back-off, while permanent refusals end it at once as before.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "backup/base/ECancelled.h"
#include "backup/ftp/TFtpDownload.h"
#include "common/EMurnoError.h"
#include "support/TFtpTestServer.h"
#include "support/TRecordingReporter.h"
#include "support/TTempDir.h"
#include "support/TestData.h"
#include "support/TestFiles.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

constexpr std::chrono::milliseconds cShortDelay{20};
const std::string cRetryPrefix = "Dočasná chyba (";

const std::string cBig = Noise(900000, 1);

void AddSite(const TFtpTestServer& server) {
    server.AddFile("www/a.txt", "A");
    server.AddFile("www/big.bin", cBig);
    server.AddFile("www/sub/c.txt", "C");
}

// The log of a whole walk of the site, one request at a time.
const std::vector<std::string> cWalk = {"Adresář /www/", "Stahuji /www/a.txt",
                                        "Stahuji /www/big.bin", "Adresář /www/sub/",
                                        "Stahuji /www/sub/c.txt"};

struct TRun {
    TRun(TFtpTestServer& server, int retries, int connections,
         std::chrono::milliseconds delay = cShortDelay, TFtpClient::TAbortCheck abort = nullptr,
         long stallSeconds = 60) {
        Ftp.SetAbortCheck(std::move(abort));
        Ftp.SetTimeouts(60, stallSeconds);
        TRunSettings settings;
        settings.FtpAddress = server.Address();
        settings.FtpUserName = TFtpTestServer::User;
        settings.FtpPassword = TFtpTestServer::Password;
        settings.FtpDir = "/www/";
        settings.FtpConnections = connections;
        settings.Retries = retries;
        TFtpDownload download(Ftp, Reporter, Regional, LFile);
        download.SetRetryDelay(delay);
        try {
            download.Run(settings, Tmp.Path());
        } catch (const std::exception& e) {
            Error = e.what();
        }
    }

    // The log without the connection line and the retry lines; the retry lines apart.
    std::vector<std::string> WalkLines() const {
        std::vector<std::string> lines;
        for (const auto& line : Reporter.Lines()) {
            if (line.rfind("Připojeno k ", 0) != 0 && line.rfind(cRetryPrefix, 0) != 0) {
                lines.push_back(line);
            }
        }
        return lines;
    }
    std::vector<std::string> RetryLines() const { return Reporter.LinesStartingWith(cRetryPrefix); }
    // The line just before the first retry line.
    std::string BeforeRetry() const { return Reporter.LineBeforeFirst(cRetryPrefix); }

    TFtpClient Ftp;
    TRecordingReporter Reporter;
    TRegionalSettings Regional;
    std::vector<std::string> LFile;
    TTempDir Tmp;
    std::string Error;
};

size_t Count(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

struct TTransientCase {
    const char* Name;
    std::vector<std::string> Switches;
    std::string Before;  // the line the retry line follows (a prefix of it)
    std::string Reason;  // the server's reason in the retry line, or empty: any
    size_t Rest;         // REST commands expected
    long StallSeconds = 60;
};

void PrintTo(const TTransientCase& c, std::ostream* os) {
    *os << c.Name;
}

class FtpRetryTransientTest : public ::testing::TestWithParam<TTransientCase> {};

// One fault, tried again once: the run succeeds, every file is byte-identical, and the log is
// the walk's own plus one retry line after the line of the folder or file concerned.
TEST_P(FtpRetryTransientTest, OneFaultIsTriedAgainAndTheFilesArriveWhole) {
    const TTransientCase& c = GetParam();
    TFtpTestServer server;
    AddSite(server);
    server.Start(c.Switches);
    const TRun run(server, 5, 3, cShortDelay, nullptr, c.StallSeconds);

    ASSERT_EQ(run.Error, "") << run.Reporter.Log();
    EXPECT_EQ(run.WalkLines(), cWalk);
    ASSERT_EQ(run.RetryLines().size(), 1u) << run.Reporter.Log();
    const std::string retry = run.RetryLines().front();
    EXPECT_EQ(retry.substr(retry.size() - std::string("pokus 2 z 6.").size()), "pokus 2 z 6.");
    // The same retry as one event for the window's status line: the wait and the attempt.
    const std::vector<TRetryNotice> notices = run.Reporter.Retries();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].Delay, cShortDelay);
    EXPECT_EQ(notices[0].Attempt, 2);
    EXPECT_EQ(notices[0].Attempts, 6);
    if (!c.Reason.empty()) {
        EXPECT_EQ(retry, cRetryPrefix + c.Reason + "), zkouším znovu: pokus 2 z 6.");
    }
    EXPECT_EQ(run.BeforeRetry().rfind(c.Before, 0), 0u) << run.Reporter.Log();
    EXPECT_EQ(run.LFile, (std::vector<std::string>{run.Tmp / "a.txt", run.Tmp / "big.bin",
                                                   run.Tmp / "sub/c.txt"}));
    EXPECT_TRUE(ReadFileBytes(run.Tmp / "big.bin") == cBig) << "archived bytes differ";
    EXPECT_EQ(ReadFileBytes(run.Tmp / "sub/c.txt"), "C");
    EXPECT_EQ(server.Commands({"REST"}).size(), c.Rest);
    for (const auto& rest : server.Commands({"REST"})) {
        // It goes on from what had arrived: more than nothing, less than the whole file.
        const long offset = std::stol(rest.substr(5));
        EXPECT_GT(offset, 0);
        EXPECT_LT(offset, static_cast<long>(cBig.size()));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FtpRetryTransientTest,
    ::testing::Values(
        TTransientCase{"DroppedInTheMiddleOfAFileResumes",
                       {"--drop-retr-once", "big.bin"},
                       "Stahuji /www/big.bin",
                       "",
                       1},
        TTransientCase{"DroppedInTheMiddleOfAFileWithoutRestStartsAgain",
                       {"--drop-retr-once", "big.bin", "--no-rest"},
                       "Stahuji /www/big.bin",
                       "",
                       0},
        TTransientCase{"ClosingReplyToARetrieval",
                       {"--reply-421-once", "RETR"},
                       "Stahuji /www/",
                       "Server is going down for maintenance.",
                       0},
        TTransientCase{"ClosingReplyToAFolderChange",
                       {"--reply-421-once", "CWD"},
                       "Adresář /www/",
                       "Server is going down for maintenance.",
                       0},
        TTransientCase{"ClosingReplyToAListing",
                       {"--reply-421-once", "MLSD"},
                       "Adresář /www/",
                       "Server is going down for maintenance.",
                       0},
        TTransientCase{"DataConnectionStalls",
                       {"--stall-data-once", "big.bin"},
                       "Stahuji /www/big.bin",
                       "Přenos dat se zastavil: ze serveru nepřišla 2 s žádná data.",
                       0,
                       2},
        TTransientCase{
            "ListingCutOff", {"--drop-list-once", "/www/sub"}, "Adresář /www/sub/", "", 0}),
    [](const auto& testInfo) { return std::string(testInfo.param.Name); });

// A file whose every transfer breaks: "Retries" bounds the attempts, the server sees each
// one, and the run ends with the failure of the last.
TEST(FtpRetry, EveryTransferCutEndsTheRunAfterTheConfiguredAttempts) {
    struct TCase {
        int Retries;
        size_t Attempts;
    };
    for (const TCase& c : {TCase{0, 1}, TCase{2, 3}}) {
        SCOPED_TRACE(c.Retries);
        TFtpTestServer server;
        AddSite(server);
        server.Start({"--drop-retr", "big.bin"});
        const TRun run(server, c.Retries, 2);

        EXPECT_NE(run.Error, "");
        EXPECT_EQ(run.Error.find("Out of memory"), std::string::npos);
        EXPECT_EQ(Count(server.Commands({"RETR"}), "RETR /www/big.bin"), c.Attempts);
        const auto retries = run.RetryLines();
        ASSERT_EQ(retries.size(), c.Attempts - 1) << run.Reporter.Log();
        for (size_t i = 0; i < retries.size(); ++i) {
            const std::string attempt =
                "pokus " + std::to_string(i + 2) + " z " + std::to_string(c.Attempts) + ".";
            EXPECT_EQ(retries[i].substr(retries[i].size() - attempt.size()), attempt);
        }
        EXPECT_THAT(run.LFile, ElementsAre(run.Tmp / "a.txt"));
        // Nothing after the broken file is reported.
        EXPECT_EQ(run.WalkLines(), (std::vector<std::string>{"Adresář /www/", "Stahuji /www/a.txt",
                                                             "Stahuji /www/big.bin"}));
    }
}

// A server that aborts every transfer of a file with 426: tried again (resuming where it broke
// off), and the run ends with the server's own 426 reply, not libcurl's count of missing bytes.
TEST(FtpRetry, TransferTheServerAbortsEndsWithItsReply) {
    for (const int retries : {0, 2}) {
        SCOPED_TRACE(retries);
        TFtpTestServer server;
        AddSite(server);
        server.Start({"--abort-retr", "big.bin"});
        const TRun run(server, retries, 1);
        // The server's reply with its code: the words alone do not say who broke it off.
        EXPECT_EQ(run.Error, "426 Connection closed; transfer aborted.") << run.Reporter.Log();
        EXPECT_EQ(Count(server.Commands({"RETR"}), "RETR /www/big.bin"),
                  static_cast<size_t>(retries + 1));
        EXPECT_EQ(run.RetryLines().size(), static_cast<size_t>(retries)) << run.Reporter.Log();
        EXPECT_THAT(run.Reporter.Log(), Not(HasSubstr("bytes remaining"))) << run.Reporter.Log();
    }
}

// A refusal of the request itself is final: one attempt, no retry line, the outcome of today.
TEST(FtpRetry, RefusalsAreNotTriedAgain) {
    struct TCase {
        const char* Name;
        std::vector<std::string> Switches;
        std::string Error;
    };
    for (const TCase& c :
         {TCase{"folder change refused with 550", {"--refuse-cwd", "/www/sub"}, ""},
          TCase{"listing refused with 550", {"--list-fail", "/www/sub=550"}, ""}}) {
        SCOPED_TRACE(c.Name);
        TFtpTestServer server;
        AddSite(server);
        server.Start(c.Switches);
        const TRun run(server, 5, 2);
        EXPECT_EQ(run.Error, c.Error);
        EXPECT_THAT(run.RetryLines(), IsEmpty()) << run.Reporter.Log();
        EXPECT_EQ(Count(server.Commands({"CWD"}), "CWD /www/sub/"), 1u);
        EXPECT_TRUE(ReadFileBytes(run.Tmp / "big.bin") == cBig);
    }
}

// The first connection turned away with 421: logged in again after the back-off.
TEST(FtpRetry, ClosingReplyToTheFirstLoginIsTriedAgain) {
    TFtpTestServer server;
    AddSite(server);
    server.Start({"--reply-421-once", "PASS"});
    const TRun run(server, 5, 1);
    ASSERT_EQ(run.Error, "") << run.Reporter.Log();
    EXPECT_EQ(run.Reporter.Lines().front(),
              "Dočasná chyba (Server is going down for maintenance.), zkouším znovu: pokus 2 z 6.");
    EXPECT_EQ(run.Reporter.Lines()[1], "Připojeno k " + server.Address());
    EXPECT_EQ(run.RetryLines().size(), 1u);
    EXPECT_EQ(server.Commands({"PASS"}).size(), 2u);
    EXPECT_EQ(run.WalkLines(), cWalk);
    const std::vector<TRetryNotice> notices = run.Reporter.Retries();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].Attempt, 2);
    EXPECT_EQ(notices[0].Attempts, 6);
}

// A back-off holds up no other connection, and a cancel ends it at once.
TEST(FtpRetry, BackOffLetsOtherConnectionsWorkAndACancelEndsIt) {
    TFtpTestServer server;
    server.AddFile("www/big.bin", cBig);
    const int others = 10;
    for (int i = 0; i < others; ++i) {
        server.AddFile("www/f" + std::to_string(i) + ".txt", "file " + std::to_string(i));
    }
    server.Start({"--drop-retr", "big.bin", "--latency-ms", "10"});
    std::atomic<bool> cancel{false};
    std::unique_ptr<TRun> run;
    std::thread worker([&] {
        run = std::make_unique<TRun>(server, 5, 3, std::chrono::milliseconds(1000), [&] {
            if (cancel) {
                throw ECancelled("cancelled");
            }
        });
    });
    // The second attempt has failed: a back-off of two seconds has begun.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Count(server.Commands({"RETR"}), "RETR /www/big.bin") < 2 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // The other files came during the first back-off, before the second attempt.
    const auto retrs = server.Commands({"RETR"});
    const auto second = std::find(std::find(retrs.begin(), retrs.end(), "RETR /www/big.bin") + 1,
                                  retrs.end(), "RETR /www/big.bin");
    EXPECT_EQ(std::count_if(retrs.begin(), second,
                            [](const std::string& r) { return r.rfind("RETR /www/f", 0) == 0; }),
              others)
        << ::testing::PrintToString(retrs);
    const auto asked = std::chrono::steady_clock::now();
    cancel = true;
    worker.join();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::milliseconds(1000));
    ASSERT_TRUE(run);
    EXPECT_EQ(run->Error, "cancelled");
    EXPECT_EQ(Count(server.Commands({"RETR"}), "RETR /www/big.bin"), 2u);
}

}  // namespace
