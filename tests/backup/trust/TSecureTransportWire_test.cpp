/*
 * Checks that the secure transports keep the password and the file contents off the wire, by
 * recording loopback traffic during one fetch per protocol. Each case starts its own server
 * holding a recognisable file, builds a transport on a fresh trust folder, starts the capture,
 * fetches, and returns the password, the body and the captured bytes. The loop then requires the
 * password and the marker to be absent from the capture for the secure cases and present for plain
 * ftp.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "backup/trust/TSecureTransport.h"
#include "support/TFtpTestServer.h"
#include "support/TLoopbackCapture.h"
#include "support/TSecureFetch.h"
#include "support/TSshdTestServer.h"
#include "support/TTempDir.h"
#include "support/TTestCertificates.h"
#include "support/TTestHostKeys.h"
#include "support/TTestUser.h"
#include "support/TVsftpdTestServer.h"

namespace {

// A file whose every part is recognisable: any packet that carries a piece of it in clear
// text holds the marker.
std::string KnownContent() {
    // Builds 2000 pieces of 22 to 25 bytes, 48890 bytes in all, from "MURNO-KNOWN-CONTENT-0;" to
    // "MURNO-KNOWN-CONTENT-1999;".
    std::string content;
    for (int i = 0; i < 2000; ++i) {
        content += "MURNO-KNOWN-CONTENT-" + std::to_string(i) + ";";
    }
    return content;
}

// What one case yields: the password it used, the body it fetched and the bytes captured during
// the fetch.
struct TRun {
    std::string Password;
    std::string Body;
    std::string Capture;
};

bool Contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

}  // namespace

// Whatever goes over loopback while a file is fetched is recorded; with ftps and sftp
// neither the password nor any piece of the file may be in it. Plain ftp is the control:
// there both must be found, or the capture would prove nothing.
TEST(SecureTransportWireTest, PasswordAndFileNeverCrossTheWireInClearText) {
    const std::string content = KnownContent();
    const TTestCertificates certs;
    const TTestHostKeys keys;

    // Secure tells whether the password and the marker must be absent from the capture.
    struct TCase {
        const char* Name;
        bool Secure;
        std::function<TRun()> Run;
    };
    const TCase cases[] = {
        {"plain ftp (control)", false,
         [&] {
             TFtpTestServer server;
             server.AddFile("www/site.dat", content);
             server.Start();
             const TTempDir config;
             TSecureTransport transport(TFtpProtocol::Ftp, "127.0.0.1", server.Port(),
                                        TTrustStore(config.Path()));
             // The capture starts only after the server and transport are up, so it holds the
             // fetch's traffic.
             TLoopbackCapture capture;
             const auto got = TSecureFetch::Run(transport, "/www/site.dat", TFtpTestServer::User,
                                                TFtpTestServer::Password);
             return TRun{TFtpTestServer::Password, got.Body, capture.Stop()};
         }},
        {"ftps on vsftpd", true,
         [&] {
             TVsftpdTestServer server;
             server.AddFile("www/site.dat", content);
             server.Start(certs.Trusted());
             const TTempDir config;
             // The ftps cases pass the test CA file along with the trust folder, so the server's
             // certificate is checked against it.
             TSecureTransport transport(TFtpProtocol::Ftps, "127.0.0.1", server.Port(),
                                        TTrustStore(config.Path()), certs.CaFile());
             TLoopbackCapture capture;
             const auto got = TSecureFetch::Run(transport, "/www/site.dat", TTestUser::Name,
                                                TTestUser::Password);
             return TRun{TTestUser::Password, got.Body, capture.Stop()};
         }},
        {"ftps on pyftpdlib", true,
         [&] {
             TFtpTestServer server;
             server.AddFile("www/site.dat", content);
             server.Start({"--tls-cert", certs.Trusted().CertFile, "--tls-key",
                           certs.Trusted().KeyFile, "--tls-required"});
             const TTempDir config;
             TSecureTransport transport(TFtpProtocol::Ftps, "127.0.0.1", server.Port(),
                                        TTrustStore(config.Path()), certs.CaFile());
             TLoopbackCapture capture;
             const auto got = TSecureFetch::Run(transport, "/www/site.dat", TFtpTestServer::User,
                                                TFtpTestServer::Password);
             return TRun{TFtpTestServer::Password, got.Body, capture.Stop()};
         }},
        {"sftp on sshd", true,
         [&] {
             TSshdTestServer server;
             server.AddFile("www/site.dat", content);
             server.Start(keys.PrivateKey("first"));
             const TTempDir config;
             TTrustStore store(config.Path());
             // The key is trusted first, through a throwaway transport's Probe and before the
             // capture starts, so the recorded fetch runs against a known key.
             store.Trust(
                 TSecureTransport(TFtpProtocol::Sftp, "127.0.0.1", server.Port(), store).Probe());
             TSecureTransport transport(TFtpProtocol::Sftp, "127.0.0.1", server.Port(), store);
             TLoopbackCapture capture;
             const auto got = TSecureFetch::Run(transport, server.RemotePath("www/site.dat"),
                                                TTestUser::Name, TTestUser::Password);
             return TRun{TTestUser::Password, got.Body, capture.Stop()};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TRun run = c.Run();
        ASSERT_EQ(run.Body, content);
        // The capture must exceed half the file, more than 24445 bytes for 48890. This shows the
        // transfer went over the recorded interface.
        ASSERT_GT(run.Capture.size(), content.size() / 2);  // the capture saw the transfer
        // Plain ftp must show both the password and the marker in the capture; the secure cases
        // must show neither.
        EXPECT_EQ(Contains(run.Capture, run.Password), !c.Secure);
        EXPECT_EQ(Contains(run.Capture, "MURNO-KNOWN-CONTENT-"), !c.Secure);
    }
}
