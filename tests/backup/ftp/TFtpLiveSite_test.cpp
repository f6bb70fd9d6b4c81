// A site that changes while it is backed up: a file whose length differs from what its
// folder's listing said is kept as the server sent it, the run goes on, and one line after
// the file's own says that it changed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "backup/ftp/TFtpDownload.h"
#include "support/TFtpTestServer.h"
#include "support/TRecordingReporter.h"
#include "support/TTempDir.h"
#include "support/TestFiles.h"

namespace {

TEST(FtpLiveSite, AFileThatChangedDuringTheWalkIsKeptAndNamed) {
    struct TCase {
        const char* Name;
        std::vector<std::string> Switches;
        std::string Now;   // c.txt's content once a.txt has arrived
        std::string Note;  // the line after "Stahuji /www/c.txt", or "" for none
    };
    const std::string before(1000, 'c');
    const std::string longer = before + std::string(234, 'd');
    const std::string shorter(10, 'e');
    const TCase cases[] = {
        {"grown, MLSD",
         {},
         longer,
         "Soubor se během zálohy změnil: /www/c.txt (výpis složky uváděl 1000 B, staženo 1234 B)."},
        {"shrunk, LIST",
         {"--no-mlsd"},
         shorter,
         "Soubor se během zálohy změnil: /www/c.txt (výpis složky uváděl 1000 B, staženo 10 B)."},
        {"same length, other bytes", {}, std::string(1000, 'x'), ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TFtpTestServer server;
        server.AddFile("www/a.txt", "A");
        server.AddFile("www/b.txt", "B");
        server.AddFile("www/c.txt", before);
        server.Start(c.Switches);
        TFtpClient ftp;
        TRecordingReporter reporter;
        TRegionalSettings regional;
        std::vector<std::string> files;
        const TTempDir tmp;
        TRunSettings settings;
        settings.FtpAddress = server.Address();
        settings.FtpUserName = TFtpTestServer::User;
        settings.FtpPassword = TFtpTestServer::Password;
        settings.FtpDir = "/www/";
        // One request at a time: c.txt is asked for only after b.txt, after a.txt is in.
        settings.FtpConnections = 1;
        TFtpDownload download(ftp, reporter, regional, files);
        download.SetOnFile([&](const std::string& local) {
            if (local == tmp / "a.txt") {
                WriteFileBytes(server.Root() + "www/c.txt", c.Now);
            }
        });
        ASSERT_NO_THROW(download.Run(settings, tmp.Path())) << reporter.Log();

        EXPECT_EQ(ReadFileBytes(tmp / "c.txt"), c.Now);
        std::vector<std::string> expected = {"Připojeno k " + server.Address(), "Adresář /www/",
                                             "Stahuji /www/a.txt", "Stahuji /www/b.txt",
                                             "Stahuji /www/c.txt"};
        if (!c.Note.empty()) {
            expected.push_back(c.Note);
        }
        EXPECT_EQ(reporter.Lines(), expected);
    }
}

}  // namespace
