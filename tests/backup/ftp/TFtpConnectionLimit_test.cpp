// A hosting that caps the connections of one user sees no more than "FtpConnections" at
// once over any protocol: the walk is never turned away, and the session's requests after
// the walk (the dump's removal) are not either.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "backup/ftp/TFtpDownload.h"
#include "backup/trust/TSecureTransport.h"
#include "backup/trust/TTrustStore.h"
#include "support/TFtpTestServer.h"
#include "support/TRecordingReporter.h"
#include "support/TTempDir.h"
#include "support/TTestCertificates.h"
#include "support/TestFiles.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

constexpr int cFiles = 12;

TEST(FtpConnectionLimit, TheWalkStaysWithinTheConnectionsAHostingAllows) {
    struct TCase {
        const char* Name;
        bool Tls;
        int Connections;
    };
    const TTestCertificates certs;
    for (const TCase& c : {TCase{"plain FTP", false, 3}, TCase{"FTPS", true, 3},
                           TCase{"FTPS on one connection", true, 1}}) {
        SCOPED_TRACE(c.Name);
        TFtpTestServer server;
        for (int i = 0; i < cFiles; ++i) {
            server.AddFile("www/f" + std::to_string(i) + ".txt", "file " + std::to_string(i));
        }
        server.AddFile("dumps/dump.sql", "CREATE TABLE t (a INT);\n");
        // The pool starts a request on every connection it may have at once.
        std::vector<std::string> switches = {"--max-connections", std::to_string(c.Connections)};
        if (c.Tls) {
            const auto cert = certs.Trusted();
            switches.insert(switches.end(), {"--tls-cert", cert.CertFile, "--tls-key", cert.KeyFile,
                                             "--tls-required"});
        }
        server.Start(switches);
        const TTempDir config;
        const TTempDir tmp;
        TFtpClient ftp;
        ftp.SetTimeouts(10, 10);
        ftp.SetTransport(std::make_shared<TSecureTransport>(
            c.Tls ? TFtpProtocol::Ftps : TFtpProtocol::Ftp, "127.0.0.1", server.Port(),
            TTrustStore(config.Path()), certs.CaFile()));
        TRecordingReporter reporter;
        TRegionalSettings regional;
        std::vector<std::string> files;
        TRunSettings settings;
        settings.FtpAddress = server.Address();
        settings.FtpUserName = TFtpTestServer::User;
        settings.FtpPassword = TFtpTestServer::Password;
        settings.FtpDir = "/www/";
        settings.FtpConnections = c.Connections;
        settings.Retries = 0;  // a refused connection shows, it is not hidden by a retry
        {
            TFtpDownload download(ftp, reporter, regional, files);
            try {
                download.Run(settings, tmp.Path());
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what() << "\n"
                              << reporter.Log() << ::testing::PrintToString(server.Commands());
            }
        }
        ASSERT_EQ(files.size(), static_cast<size_t>(cFiles));
        EXPECT_EQ(ReadFileBytes(tmp / "f7.txt"), "file 7");
        EXPECT_THAT(reporter.Log(), Not(HasSubstr("Server nepřijal další spojení")));
        // What the dump's removal asks after the walk.
        ASSERT_NO_THROW(ftp.ChangeDir("/dumps/"));
        ASSERT_NO_THROW(ftp.List());
        ASSERT_EQ(ftp.Entries().size(), 1u);
        ASSERT_NO_THROW(ftp.Delete("dump.sql"));
        EXPECT_THAT(server.Commands({"DELE"}), ::testing::ElementsAre("DELE dump.sql"));
    }
}

}  // namespace
