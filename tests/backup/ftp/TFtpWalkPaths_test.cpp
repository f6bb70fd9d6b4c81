// The folder paths a walk sends: exactly as the walk forms them, and never longer than a
// server or the client can take.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "backup/ftp/TFtpDownload.h"
#include "common/EMurnoError.h"
#include "support/TFtpTestServer.h"
#include "support/TRecordingReporter.h"
#include "support/TTempDir.h"

using ::testing::Contains;
using ::testing::ElementsAre;

namespace {

struct TWalk {
    TWalk(const TFtpTestServer& server, const std::string& ftpDir) {
        TRunSettings settings;
        settings.FtpAddress = server.Address();
        settings.FtpUserName = TFtpTestServer::User;
        settings.FtpPassword = TFtpTestServer::Password;
        settings.FtpDir = ftpDir;
        settings.FtpConnections = 2;
        TFtpDownload download(Ftp, Reporter, Regional, LFile);
        try {
            download.Run(settings, Tmp.Path());
        } catch (const EMurnoError& e) {
            Error = e.what();
        }
    }
    // The log without the connection line.
    std::vector<std::string> Lines() const {
        auto lines = Reporter.Lines();
        lines.erase(lines.begin());
        return lines;
    }

    TFtpClient Ftp;
    TRecordingReporter Reporter;
    TRegionalSettings Regional;
    std::vector<std::string> LFile;
    TTempDir Tmp;
    std::string Error;
};

TEST(FtpWalkPaths, FolderChangesCarryThePathAsTheWalkFormsIt) {
    struct TCase {
        std::string FtpDir;
        std::string FirstCwd;
        std::string SubCwd;  // the folder change into www/sub
    };
    for (const TCase& c :
         {TCase{"/www", "CWD /www/", "CWD /www/sub/"}, TCase{"/www/", "CWD /www/", "CWD /www/sub/"},
          TCase{"www", "CWD www/", "CWD www/sub/"}, TCase{"/", "CWD /", "CWD /www/sub/"},
          TCase{"", "CWD ", "CWD www/sub/"}}) {
        SCOPED_TRACE(c.FtpDir);
        TFtpTestServer server;
        server.AddFile("www/a.txt", "A");
        server.AddFile("www/sub/b.txt", "B");
        server.Start();
        const TWalk walk(server, c.FtpDir);
        ASSERT_EQ(walk.Error, "") << walk.Reporter.Log();
        const auto cwds = server.Commands({"CWD"});
        ASSERT_FALSE(cwds.empty());
        // A relative path is taken from the login folder: a connection that has been
        // elsewhere goes back there first (to the folder PWD named after the login, "/").
        const auto own = std::find_if(cwds.begin(), cwds.end(),
                                      [](const std::string& cwd) { return cwd != "CWD /"; });
        const bool absolute = c.FtpDir.rfind('/', 0) == 0;
        EXPECT_EQ(absolute ? cwds.front() : own == cwds.end() ? "" : *own, c.FirstCwd);
        EXPECT_THAT(cwds, Contains(c.SubCwd));
        EXPECT_EQ(walk.LFile.size(), 2u);
        if (absolute) {
            // Files are fetched by path: one folder change per listing, none per file.
            EXPECT_EQ(cwds.size(), server.Commands({"MLSD"}).size());
        }
    }
}

TEST(FtpWalkPaths, AnEmptyFolderSettingIsAFolderChangeTheServerMayRefuse) {
    TFtpTestServer server;
    server.AddFile("a.txt", "A");
    server.Start({"--refuse-empty-cwd"});
    const TWalk walk(server, "");
    EXPECT_EQ(walk.Error, "No folder given.");
    EXPECT_THAT(walk.Lines(), ElementsAre("Adresář "));
    EXPECT_THAT(server.Commands({"CWD", "MLSD", "RETR"}), ElementsAre("CWD "));
    EXPECT_TRUE(walk.LFile.empty());
}

// A name that no file system takes, from the server or from the folder setting, ends the run
// with a text that says so and shows the path shortened; nothing asks for it.
TEST(FtpWalkPaths, AFolderNameTooLongForAPathEndsTheRunSayingSo) {
    const std::string shown = "/www/" + std::string(115, 'n') + "…";
    struct TCase {
        std::string FtpDir;
        std::string Phantom;  // a folder of /www that the listing names
        size_t NameBytes;
        std::vector<std::string> Lines;
    };
    for (const TCase& c :
         {TCase{"/www", "/www=256", 256, {"Adresář /www/", "Stahuji /www/a.txt"}},
          TCase{"/www", "/www=102400", 102400, {"Adresář /www/", "Stahuji /www/a.txt"}},
          TCase{"/www/" + std::string(102400, 'n'), "", 102400, {}}}) {
        SCOPED_TRACE(c.NameBytes);
        TFtpTestServer server;
        server.AddFile("www/a.txt", "A");
        std::vector<std::string> switches;
        if (!c.Phantom.empty()) {
            switches = {"--phantom-folder", c.Phantom};
        }
        server.Start(switches);
        const TWalk walk(server, c.FtpDir);
        EXPECT_EQ(walk.Error, "Cesta ke složce " + shown + " je příliš dlouhá: název v ní má " +
                                  std::to_string(c.NameBytes) + " bajtů, nejvýše lze 255.");
        EXPECT_EQ(walk.Lines(), c.Lines);
        for (const auto& command : server.Commands()) {
            EXPECT_LT(command.size(), 300u);
        }
    }
}

}  // namespace
