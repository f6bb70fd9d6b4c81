// Every listed name is asked for with its exact bytes, or left out with its own line: names
// with control bytes, and names longer than the local file system holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "backup/ftp/TFtpDownload.h"
#include "backup/ftp/TRemoteName.h"
#include "common/Texts.h"
#include "support/TFtpTestServer.h"
#include "support/TRecordingReporter.h"
#include "support/TTempDir.h"
#include "support/TestData.h"
#include "support/TestFiles.h"

namespace {

struct TWalk {
    TWalk(const TFtpTestServer& server, int connections) {
        TRunSettings settings;
        settings.FtpAddress = server.Address();
        settings.FtpUserName = TFtpTestServer::User;
        settings.FtpPassword = TFtpTestServer::Password;
        settings.FtpDir = "/www/";
        settings.FtpConnections = connections;
        Download.Run(settings, Tmp.Path());
    }

    TFtpClient Ftp;
    TRecordingReporter Reporter;
    TRegionalSettings Regional;
    std::vector<std::string> LFile;
    TTempDir Tmp;
    TFtpDownload Download{Ftp, Reporter, Regional, LFile};
};

// Control bytes travel in commands of their own and arrive byte for byte, in files and in
// folders, on one connection and on several; CR cannot be put into an FTP command.
TEST(FtpExactNames, NamesWithControlBytesAreFetchedExactly) {
    const std::string tab = "tab\tname.txt";
    const std::string controls = "ctl\x01\x1b\x1f\x7f.bin";
    const std::string folder = "dir\x02\t";
    const std::string cr = "cr\rname.txt";
    const std::string binary = Noise(200000, 7);
    for (const int connections : {1, 3}) {
        SCOPED_TRACE(connections);
        TFtpTestServer server;
        server.AddFile("www/" + tab, "tabbed\r\n");
        server.AddFile("www/" + controls, binary);
        server.AddFile("www/" + cr, "carriage return");
        server.AddFile("www/" + folder + "/inner.txt", "inside");
        server.AddFile("www/plain.txt", "plain");
        server.Start();
        const TWalk walk(server, connections);

        const std::string& tmp = walk.Tmp.Path();
        EXPECT_EQ(walk.LFile, (std::vector<std::string>{tmp + controls, tmp + "plain.txt",
                                                        tmp + tab, tmp + folder + "/inner.txt"}))
            << walk.Reporter.Log();
        EXPECT_EQ(ReadFileBytes(tmp + tab), "tabbed\r\n");
        EXPECT_TRUE(ReadFileBytes(tmp + controls) == binary) << "bytes differ";
        EXPECT_EQ(ReadFileBytes(tmp + folder + "/inner.txt"), "inside");
        const std::string leftOut = Texts::Backup::FileLeftOut(
            "/www/" + TRemoteName::ShownName(cr),
            Texts::Backup::LineBreakInName(Texts::Backup::cWhatFileName));
        const auto lines = walk.Reporter.Lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), leftOut), 1) << walk.Reporter.Log();
        EXPECT_EQ(walk.Download.LeftOutFiles(), 1);
        EXPECT_EQ(walk.Download.UnreadableFolders(), 0);
        // The server got the names themselves.
        EXPECT_EQ(server.Commands({"RETR " + tab}).size(), 1u);
        EXPECT_EQ(server.Commands({"RETR " + controls}).size(), 1u);
        EXPECT_EQ(server.Commands({"CWD /www/" + folder}).size(), 1u);
        EXPECT_TRUE(server.Commands({"RETR cr"}).empty());
    }
}

// A name of 300 bytes (Linux holds at most 255): downloaded under a spare name, found under
// its own name.
TEST(FtpExactNames, ANameTooLongForTheLocalDiskIsKeptUnderASpareName) {
    const std::string bytes = Noise(5000, 9);
    const std::string name(300, 'l');
    TFtpTestServer server;
    server.AddFile("www/LONG", bytes);
    server.AddFile("www/short.txt", "short");
    server.Start({"--long-name", "/www=300"});
    const TWalk walk(server, 2);

    const std::string& tmp = walk.Tmp.Path();
    ASSERT_EQ(walk.LFile, (std::vector<std::string>{tmp + name, tmp + "short.txt"}))
        << walk.Reporter.Log();
    const std::string stored = walk.Download.StoredPath(tmp + name);
    EXPECT_NE(stored, tmp + name);
    EXPECT_EQ(stored.rfind(tmp, 0), 0u) << stored;
    EXPECT_TRUE(ReadFileBytes(stored) == bytes) << "bytes differ";
    EXPECT_EQ(walk.Download.StoredPath(tmp + "short.txt"), tmp + "short.txt");
    EXPECT_EQ(walk.Download.LeftOutFiles(), 0) << walk.Reporter.Log();
}

}  // namespace
