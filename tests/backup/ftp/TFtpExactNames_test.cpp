// Every listed name is asked for with its exact bytes, or left out with its own line: names
// with control bytes, and names longer than the local file system holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "backup/ftp/TFtpDownload.h"
#include "backup/ftp/TRemoteName.h"
#include "backup/trust/TSecureTransport.h"
#include "backup/trust/TSshHostKey.h"
#include "backup/trust/TTrustStore.h"
#include "common/Texts.h"
#include "settings/TBase64.h"
#include "support/TFtpTestServer.h"
#include "support/TRecordingReporter.h"
#include "support/TSshdTestServer.h"
#include "support/TTempDir.h"
#include "support/TTestHostKeys.h"
#include "support/TTestUser.h"
#include "support/TestData.h"
#include "support/TestFiles.h"

namespace {

struct TWalk {
    // Over SFTP when transport is given (the server's key trusted in its store).
    TWalk(const std::string& address, const std::string& user, const std::string& password,
          const std::string& folder, int connections,
          std::shared_ptr<TSecureTransport> transport = nullptr) {
        Ftp.SetTransport(std::move(transport));
        TRunSettings settings;
        settings.FtpAddress = address;
        settings.FtpUserName = user;
        settings.FtpPassword = password;
        settings.FtpDir = folder;
        settings.FtpConnections = connections;
        Download.Run(settings, Tmp.Path());
    }
    TWalk(const TFtpTestServer& server, int connections)
        : TWalk(server.Address(), TFtpTestServer::User, TFtpTestServer::Password, "/www/",
                connections) {}

    size_t CountLine(const std::string& line) const {
        const auto lines = Reporter.Lines();
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
    }

    TFtpClient Ftp;
    TRecordingReporter Reporter;
    TRegionalSettings Regional;
    std::vector<std::string> LFile;
    TTempDir Tmp;
    TFtpDownload Download{Ftp, Reporter, Regional, LFile};
};

const std::string cTab = "tab\tname.txt";
const std::string cControls = "ctl\x01\x1b\x1f\x7f.bin";
const std::string cFolder = "dir\x02\t";

// Over FTP a folder whose name holds control bytes is entered by a folder change of our own
// and its files arrive byte for byte, on one connection and on several. A file name with
// control bytes cannot be sent: each is left out with its own line naming it (escaped) and
// counts, as the run's status 4 does. (A listing line ends at CR or LF, so no listed name
// holds one.)
TEST(FtpExactNames, ControlBytesInFolderNamesAreSentAndFileNamesWithThemLeftOutByName) {
    const std::string binary = Noise(200000, 7);
    for (const int connections : {1, 3}) {
        SCOPED_TRACE(connections);
        TFtpTestServer server;
        server.AddFile("www/" + cTab, "tabbed\r\n");
        server.AddFile("www/" + cControls, binary);
        server.AddFile("www/" + cFolder + "/inner.bin", binary);
        server.AddFile("www/" + cFolder + "/sub/deeper.txt", "deeper\r\n");
        server.AddFile("www/plain.txt", "plain");
        server.Start();
        const TWalk walk(server, connections);

        const std::string& tmp = walk.Tmp.Path();
        EXPECT_EQ(walk.LFile,
                  (std::vector<std::string>{tmp + "plain.txt", tmp + cFolder + "/inner.bin",
                                            tmp + cFolder + "/sub/deeper.txt"}))
            << walk.Reporter.Log();
        EXPECT_TRUE(ReadFileBytes(tmp + cFolder + "/inner.bin") == binary) << "bytes differ";
        EXPECT_EQ(ReadFileBytes(tmp + cFolder + "/sub/deeper.txt"), "deeper\r\n");
        namespace T = Texts::Backup;
        for (const auto& [name, reason] :
             {std::pair{cTab, T::HasControlBytes(T::cWhatFileName)},
              std::pair{cControls, T::HasControlBytes(T::cWhatFileName)}}) {
            EXPECT_EQ(
                walk.CountLine(T::FileLeftOut("/www/" + TRemoteName::ShownName(name), reason)), 1u)
                << walk.Reporter.Log();
        }
        EXPECT_EQ(walk.Download.LeftOutFiles(), 2);
        EXPECT_EQ(walk.Download.UnreadableFolders(), 0);
        // The folder was entered by its exact name, and nothing was asked for a name cut short.
        const auto changes = server.Commands({"CWD"});
        EXPECT_NE(std::find(changes.begin(), changes.end(), "CWD /www/" + cFolder + "/"),
                  changes.end());
        EXPECT_TRUE(server.Commands({"RETR"}).size() == 3u) << walk.Reporter.Log();
    }
}

// SFTP carries any byte but NUL: every name arrives, control bytes included.
TEST(FtpExactNames, SftpFetchesEveryNameExactly) {
    TTestHostKeys keys;
    TSshdTestServer server;
    const std::string binary = Noise(100000, 8);
    server.AddFile("www/" + cTab, "tabbed\r\n");
    server.AddFile("www/" + cControls, binary);
    server.AddFile("www/" + cFolder + "/x.txt", "x");
    server.Start(keys.PrivateKey("first"));
    TTempDir config;
    std::istringstream pub(ReadFileBytes(keys.PrivateKey("first") + ".pub"));
    std::string type;
    std::string blob;
    pub >> type >> blob;
    TServerIdentity key = TSshHostKey::FromBlob(TBase64::DecodeLenient(blob));
    key.Host = "127.0.0.1";
    key.Port = server.Port();
    TTrustStore(config.Path()).Trust(key);
    const TWalk walk("127.0.0.1:" + std::to_string(server.Port()), TTestUser::Name,
                     TTestUser::Password, server.RemotePath("www/"), 2,
                     std::make_shared<TSecureTransport>(TFtpProtocol::Sftp, "127.0.0.1",
                                                        server.Port(), TTrustStore(config.Path())));

    const std::string& tmp = walk.Tmp.Path();
    EXPECT_EQ(walk.Download.LeftOutFiles(), 0) << walk.Reporter.Log();
    EXPECT_EQ(walk.Download.UnreadableFolders(), 0) << walk.Reporter.Log();
    EXPECT_EQ(ReadFileBytes(tmp + cTab), "tabbed\r\n");
    EXPECT_TRUE(ReadFileBytes(tmp + cControls) == binary) << "bytes differ";
    EXPECT_EQ(ReadFileBytes(tmp + cFolder + "/x.txt"), "x");
    EXPECT_EQ(walk.LFile.size(), 3u) << walk.Reporter.Log();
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
