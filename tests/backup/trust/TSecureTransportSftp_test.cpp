#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "backup/trust/EUntrustedServer.h"
#include "backup/trust/TIdentityText.h"
#include "backup/trust/TSecureTransport.h"
#include "backup/trust/TSshHostKey.h"
#include "settings/TBase64.h"
#include "support/TSecureFetch.h"
#include "support/TSshdTestServer.h"
#include "support/TTempDir.h"
#include "support/TTestHostKeys.h"
#include "support/TTestUser.h"
#include "support/TestFiles.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

const std::string cContent = "SFTP test content 7730\n";

size_t CountOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

class SftpTransportTest : public ::testing::Test {
  protected:
    SftpTransportTest() {
        Server.AddFile("www/a.txt", cContent);
        Server.AddFile("www/img/logo.png", "png");
    }

    TSecureFetch Fetch(TSecureTransport& transport, const std::string& relative) {
        return TSecureFetch::Run(transport, Server.RemotePath(relative), TTestUser::Name,
                                 TTestUser::Password);
    }

    TSecureTransport Transport() {
        return TSecureTransport(TFtpProtocol::Sftp, "127.0.0.1", Server.Port(),
                                TTrustStore(Config.Path()));
    }

    // What refused the request, checked the way the engine will.
    TServerIdentity Refused(TSecureTransport& transport) {
        const TSecureFetch fetched = Fetch(transport, "www/a.txt");
        EXPECT_NE(fetched.Code, 0);
        EXPECT_TRUE(fetched.Body.empty());
        try {
            transport.CheckFailure(fetched.Code);
        } catch (const EUntrustedServer& e) {
            return e.Identity();
        }
        ADD_FAILURE() << "no EUntrustedServer for libcurl code " << fetched.Code << ": "
                      << fetched.Error;
        return {};
    }

    TTestHostKeys Keys;
    TSshdTestServer Server;
    TTempDir Config;
};

}  // namespace

TEST_F(SftpTransportTest, UnknownHostKeyIsReportedThenTrustedAndUsed) {
    Server.Start(Keys.PrivateKey("first"));
    TSecureTransport transport(TFtpProtocol::Sftp, "127.0.0.1", Server.Port(),
                               TTrustStore(Config.Path()));
    const TServerIdentity refused = Refused(transport);
    EXPECT_EQ(refused.Trust, TTrustState::Unknown);
    EXPECT_EQ(refused.Fingerprint, Keys.Fingerprint("first"));
    EXPECT_EQ(refused.KeyType, "ssh-ed25519");
    EXPECT_EQ(refused.Port, Server.Port());

    const TServerIdentity probed = transport.Probe();
    EXPECT_EQ(probed.Fingerprint, Keys.Fingerprint("first"));
    EXPECT_EQ(probed.Trust, TTrustState::Unknown);

    TTrustStore(Config.Path()).Trust(probed);
    TSecureTransport trusted(TFtpProtocol::Sftp, "127.0.0.1", Server.Port(),
                             TTrustStore(Config.Path()));
    EXPECT_EQ(trusted.Probe().Trust, TTrustState::Known);
    const TSecureFetch file = Fetch(trusted, "www/a.txt");
    ASSERT_EQ(file.Code, 0) << file.Error;
    EXPECT_EQ(file.Body, cContent);
    const TSecureFetch listing = Fetch(trusted, "www/");
    ASSERT_EQ(listing.Code, 0) << listing.Error;
    EXPECT_THAT(listing.Body, HasSubstr("a.txt"));
    EXPECT_THAT(listing.Body, HasSubstr("img"));
    EXPECT_NO_THROW(trusted.CheckFailure(0));
}

TEST_F(SftpTransportTest, ChangedHostKeyFailsWithAWarningAndNoLogin) {
    Server.Start(Keys.PrivateKey("second"));
    // known_hosts holds the first key for this server.
    std::istringstream pub(ReadFileBytes(Keys.PrivateKey("first") + ".pub"));
    std::string type;
    std::string blob;
    pub >> type >> blob;
    TServerIdentity earlier = TSshHostKey::FromBlob(TBase64::DecodeLenient(blob));
    earlier.Host = "127.0.0.1";
    earlier.Port = Server.Port();
    TTrustStore(Config.Path()).Trust(earlier);

    TSecureTransport transport(TFtpProtocol::Sftp, "127.0.0.1", Server.Port(),
                               TTrustStore(Config.Path()));
    const TServerIdentity refused = Refused(transport);
    EXPECT_EQ(refused.Trust, TTrustState::Changed);
    EXPECT_EQ(refused.Fingerprint, Keys.Fingerprint("second"));
    EXPECT_EQ(refused.TrustedFingerprint, Keys.Fingerprint("first"));
    EXPECT_EQ(TIdentityText::Refusal(refused),
              "VAROVÁNÍ: Server 127.0.0.1:" + std::to_string(Server.Port()) +
                  " předložil jiný klíč, než kterému jste dříve důvěřovali (nyní " +
                  Keys.Fingerprint("second") + ", dříve " + Keys.Fingerprint("first") +
                  "). Může jít o podvržený server, proto spojení bylo odmítnuto a heslo nebylo "
                  "odesláno.");
    EXPECT_EQ(transport.Probe().Trust, TTrustState::Changed);
    // sshd saw connections, but never a password.
    Server.Stop();
    EXPECT_THAT(Server.Log(), HasSubstr("Connection closed by 127.0.0.1"));
    EXPECT_THAT(Server.Log(), Not(HasSubstr("password")));
}

// libcurl asks the server for the key type known_hosts holds; a server that now has a key
// of another type only, the way a moved hosting may, is a changed key too, not a failed
// handshake, and trusting its new key replaces the old one.
TEST_F(SftpTransportTest, HostKeyOfAnotherTypeIsAChangedKey) {
    Server.Start(Keys.PrivateKey("first"));
    std::istringstream pub(ReadFileBytes(Keys.PrivateKey("ecdsa") + ".pub"));
    std::string type;
    std::string blob;
    pub >> type >> blob;
    ASSERT_EQ(type, "ecdsa-sha2-nistp256");
    TServerIdentity earlier = TSshHostKey::FromBlob(TBase64::DecodeLenient(blob));
    earlier.Host = "127.0.0.1";
    earlier.Port = Server.Port();
    TTrustStore(Config.Path()).Trust(earlier);

    TSecureTransport transport = Transport();
    const TServerIdentity refused = Refused(transport);
    EXPECT_EQ(refused.Trust, TTrustState::Changed);
    EXPECT_EQ(refused.KeyType, "ssh-ed25519");
    EXPECT_EQ(refused.Fingerprint, Keys.Fingerprint("first"));
    EXPECT_EQ(refused.TrustedFingerprint, Keys.Fingerprint("ecdsa"));
    EXPECT_THAT(TIdentityText::Refusal(refused), HasSubstr("VAROVÁNÍ: Server 127.0.0.1:"));
    const TServerIdentity probed = transport.Probe();
    EXPECT_EQ(probed.Trust, TTrustState::Changed);
    EXPECT_EQ(probed.Fingerprint, Keys.Fingerprint("first"));

    TTrustStore(Config.Path()).Trust(probed);
    TSecureTransport trusted = Transport();
    const TSecureFetch fetched = Fetch(trusted, "www/a.txt");
    EXPECT_EQ(fetched.Code, 0) << fetched.Error;
    EXPECT_EQ(fetched.Body, cContent);
    Server.Stop();
    // Only the last connection logged in.
    EXPECT_EQ(CountOf(Server.Log(), "Accepted password"), 1u) << Server.Log();
}

TEST_F(SftpTransportTest, DescriptionNamesServerKeyTypeAndFingerprint) {
    Server.Start(Keys.PrivateKey("first"));
    const TServerIdentity key = Transport().Probe();
    EXPECT_EQ(TIdentityText::Describe(key),
              "Server: 127.0.0.1:" + std::to_string(Server.Port()) +
                  "\nTyp klíče: ssh-ed25519\nOtisk klíče: " + Keys.Fingerprint("first") + "\n");
}
