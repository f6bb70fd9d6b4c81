/*
 * Tests TSecureTransport over FTPS against two kinds of test server, each wrapped in TFtpsPeer and
 * serving www/a.txt. In each test a transport gets a trust store kept in a temporary folder, and
 * optionally the test authority's CA file, then runs a TSecureFetch. When the fetch fails, the
 * libcurl code goes to CheckFailure, which throws EUntrustedServer carrying the presented
 * identity. The parameterised tests cover a trusted authority, untrusted certificates, pinned keys
 * and changed keys. The other tests cover auto falling back to clear text, a pin blocking that
 * fallback, an unreachable server, and a data connection whose certificate differs from the
 * control connection's.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

#include "backup/trust/EUntrustedServer.h"
#include "backup/trust/TCertificateReader.h"
#include "backup/trust/TFingerprint.h"
#include "backup/trust/TSecureTransport.h"
#include "support/ErrorOf.h"
#include "support/TFtpTestServer.h"
#include "support/TProcessRun.h"
#include "support/TSecureFetch.h"
#include "support/TTempDir.h"
#include "support/TTestCertificates.h"
#include "support/TTestUser.h"
#include "support/TVsftpdTestServer.h"
#include "support/TestFiles.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The body is compared whole, so a distinctive text proves the right file arrived intact.
const std::string cContent = "FTPS test content 5521\n";

// An FTPS server of either kind, serving www/a.txt.
class TFtpsPeer {
  public:
    // The fixture owns the server through a unique_ptr to this base, so destruction must reach the
    // derived server.
    virtual ~TFtpsPeer() = default;
    virtual void Start(const TTestCertificates::TServerCert& cert) = 0;
    virtual int Port() const = 0;
    virtual std::string User() const = 0;
    virtual std::string Password() const = 0;
    // Every command the server received, as its log has it.
    virtual std::string Commands() const = 0;
};

class TPyftpdlibPeer : public TFtpsPeer {
  public:
    TPyftpdlibPeer() { FServer.AddFile("www/a.txt", cContent); }
    void Start(const TTestCertificates::TServerCert& cert) override {
        // With --tls-required the server refuses clear-text sessions, so a successful fetch shows
        // TLS was used.
        FServer.Start({"--tls-cert", cert.CertFile, "--tls-key", cert.KeyFile, "--tls-required"});
    }
    int Port() const override { return FServer.Port(); }
    std::string User() const override { return TFtpTestServer::User; }
    std::string Password() const override { return TFtpTestServer::Password; }
    // The per-command lines are joined into one text, so both peer kinds answer the HasSubstr
    // checks the same way.
    std::string Commands() const override {
        std::string all;
        for (const auto& line : FServer.Commands()) {
            all += line + "\n";
        }
        return all;
    }

  private:
    TFtpTestServer FServer;
};

class TVsftpdPeer : public TFtpsPeer {
  public:
    TVsftpdPeer() { FServer.AddFile("www/a.txt", cContent); }
    void Start(const TTestCertificates::TServerCert& cert) override { FServer.Start(cert); }
    int Port() const override { return FServer.Port(); }
    // The vsftpd peer logs in the system test user, while the other peer uses the test server's
    // own account.
    std::string User() const override { return TTestUser::Name; }
    std::string Password() const override { return TTestUser::Password; }
    std::string Commands() const override { return FServer.Log(); }

  private:
    TVsftpdTestServer FServer;
};

enum class TPeerKind { Pyftpdlib, Vsftpd };

class FtpsTransportTest : public ::testing::TestWithParam<TPeerKind> {
  protected:
    // GetParam already works in a TestWithParam fixture's constructor, so the peer kind is fixed
    // before any test body runs.
    FtpsTransportTest() {
        if (GetParam() == TPeerKind::Pyftpdlib) {
            Peer = std::make_unique<TPyftpdlibPeer>();
        } else {
            Peer = std::make_unique<TVsftpdPeer>();
        }
    }

    std::unique_ptr<TSecureTransport> Transport(TFtpProtocol protocol = TFtpProtocol::Ftps) {
        // Each call builds a new TTrustStore over the same Config folder, so trust written by one
        // transport is seen by every later one. The CA file makes the test authority the one the
        // transport accepts.
        return std::make_unique<TSecureTransport>(protocol, "127.0.0.1", Peer->Port(),
                                                  TTrustStore(Config.Path()), Certs.CaFile());
    }

    TSecureFetch Fetch(TSecureTransport& transport, const std::string& path = "/www/a.txt") {
        return TSecureFetch::Run(transport, path, Peer->User(), Peer->Password());
    }

    // The identity that refused the request, checked the way the engine will.
    TServerIdentity Refused(TSecureTransport& transport) {
        const TSecureFetch fetched = Fetch(transport);
        // The fetch must fail, and CheckFailure must turn its libcurl code into EUntrustedServer.
        // Otherwise the test is marked failed and an empty identity is returned, so the caller's
        // checks fail too.
        EXPECT_NE(fetched.Code, 0);
        try {
            transport.CheckFailure(fetched.Code);
        } catch (const EUntrustedServer& e) {
            return e.Identity();
        }
        ADD_FAILURE() << "no EUntrustedServer for libcurl code " << fetched.Code << ": "
                      << fetched.Error;
        return {};
    }

    std::string FingerprintOf(const TTestCertificates::TServerCert& cert) const {
        return TCertificateReader::FromPem(ReadFileBytes(cert.CertFile)).Fingerprint;
    }

    // What "openssl x509 -fingerprint -sha256" prints for the certificate, after "=".
    static std::string OpensslSha256(const TTestCertificates::TServerCert& cert) {
        const TProcessRun run = TProcessRun::Run({"/usr/bin/openssl", "x509", "-noout",
                                                  "-fingerprint", "-sha256", "-in", cert.CertFile});
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        const std::string out = run.Out.substr(run.Out.find('=') + 1);
        // 32 digest bytes print as 32 hex pairs joined by 31 colons and followed by a newline: 64
        // + 31 + 1 = 96 characters.
        EXPECT_EQ(out.size(), 32u * 3u) << run.Out;  // 32 pairs, ":" between, "\n" at the end
        return out.substr(0, out.find('\n'));
    }

    TTestCertificates Certs;
    TTempDir Config;
    std::unique_ptr<TFtpsPeer> Peer;
};

}  // namespace

TEST_P(FtpsTransportTest, CertificateFromTrustedAuthorityPassesOverProtectedConnections) {
    Peer->Start(Certs.Trusted());
    auto transport = Transport();
    const TSecureFetch file = Fetch(*transport);
    ASSERT_EQ(file.Code, 0) << file.Error;
    EXPECT_EQ(file.Body, cContent);
    const TSecureFetch listing = Fetch(*transport, "/www/");
    ASSERT_EQ(listing.Code, 0) << listing.Error;
    EXPECT_THAT(listing.Body, HasSubstr("a.txt"));
    // Encrypted and Negotiated report what the session actually used. AUTH TLS and PROT P in the
    // server's log show that both the control and the data connections were protected.
    EXPECT_TRUE(transport->Encrypted());
    EXPECT_EQ(transport->Negotiated(), TFtpProtocol::Ftps);
    const std::string commands = Peer->Commands();
    EXPECT_THAT(commands, HasSubstr("AUTH TLS"));
    EXPECT_THAT(commands, HasSubstr("PROT P"));
}

TEST_P(FtpsTransportTest, UntrustedCertificateIsReportedWithItsIdentityBeforeAnyLogin) {
    struct TCase {
        const char* Name;
        TTestCertificates::TServerCert Cert;
    };
    for (const TCase& c : {TCase{"self-signed authority", Certs.Stranger()},
                           TCase{"wrong host name", Certs.WrongName()},
                           TCase{"self-signed server", Certs.SelfSigned()}}) {
        SCOPED_TRACE(c.Name);
        // Each certificate needs a server started with it, so a new peer replaces the fixture's;
        // the old one is destroyed when the loop variable goes out of scope.
        auto peer = GetParam() == TPeerKind::Pyftpdlib
                        ? std::unique_ptr<TFtpsPeer>(std::make_unique<TPyftpdlibPeer>())
                        : std::unique_ptr<TFtpsPeer>(std::make_unique<TVsftpdPeer>());
        Peer.swap(peer);
        Peer->Start(c.Cert);
        // Auto must refuse just as ftps does: a server that offers TLS with an untrusted
        // certificate is not used in clear text instead.
        for (const auto protocol : {TFtpProtocol::Ftps, TFtpProtocol::Auto}) {
            auto transport = Transport(protocol);
            const TServerIdentity identity = Refused(*transport);
            EXPECT_EQ(identity.Trust, TTrustState::Unknown);
            EXPECT_EQ(identity.Fingerprint, FingerprintOf(c.Cert));
            EXPECT_EQ(identity.Host, "127.0.0.1");
            EXPECT_EQ(identity.Port, Peer->Port());
            EXPECT_EQ(identity.Protocol, TFtpProtocol::Ftps);
            EXPECT_FALSE(identity.Subject.empty());
            EXPECT_FALSE(identity.ValidUntil.empty());
        }
        // Probe returns the identity rather than throwing, which gives the text checks below their
        // subject.
        const TServerIdentity shown = Transport()->Probe();
        // Only a certificate signed by its own key is called self-signed.
        const bool selfSigned = c.Cert.CertFile == Certs.SelfSigned().CertFile;
        EXPECT_EQ(shown.SelfSigned, selfSigned);
        EXPECT_EQ(shown.CertificateSha256, OpensslSha256(c.Cert));
        // Describe lists the server, the subject, the issuer, the self-signed note when it
        // applies, the validity, the key fingerprint and the certificate SHA-256, each on its own
        // line.
        EXPECT_EQ(TIdentityText::Describe(shown),
                  "Server: 127.0.0.1:" + std::to_string(Peer->Port()) +
                      "\nCertifikát pro: " + shown.Subject + "\nVydal: " + shown.Issuer +
                      (selfSigned ? "\nCertifikát je podepsaný sám sebou (self-signed): jeho "
                                    "pravost nepotvrzuje žádná certifikační autorita, porovnejte "
                                    "proto otisk s tím, který zveřejňuje váš hosting."
                                  : "") +
                      "\nPlatnost: " + shown.ValidFrom + " až " + shown.ValidUntil +
                      "\nOtisk klíče: " + FingerprintOf(c.Cert) +
                      "\nOtisk certifikátu (SHA-256): " + OpensslSha256(c.Cert) + "\n");
        EXPECT_EQ(TIdentityText::Refusal(shown),
                  "Server 127.0.0.1:" + std::to_string(Peer->Port()) +
                      " se prokazuje klíčem, kterému zatím nedůvěřujete (otisk " +
                      FingerprintOf(c.Cert) + ").");
        // Neither the refused requests nor the probes logged in; auto never fell back.
        EXPECT_THAT(Peer->Commands(), Not(HasSubstr("USER")));
        // The whole log is searched, so the refused fetches of both protocols and the probe all
        // stopped before any login.
        EXPECT_THAT(Peer->Commands(), Not(HasSubstr("PASS")));
    }
}

TEST_P(FtpsTransportTest, PinnedKeyPassesWhoeverSignedTheCertificate) {
    Peer->Start(Certs.Stranger());
    auto first = Transport();
    const TServerIdentity identity = Refused(*first);
    // The pin holds the key fingerprint from the refusal, so afterwards the stranger authority's
    // signature no longer matters.
    TTrustStore(Config.Path()).Trust(identity);

    for (const auto protocol : {TFtpProtocol::Ftps, TFtpProtocol::Auto}) {
        auto pinned = Transport(protocol);
        const TSecureFetch file = Fetch(*pinned);
        ASSERT_EQ(file.Code, 0) << file.Error;
        EXPECT_EQ(file.Body, cContent);
        EXPECT_TRUE(pinned->Encrypted());
    }
}

TEST_P(FtpsTransportTest, ChangedKeyFailsWithAWarningAndSendsNoPassword) {
    Peer->Start(Certs.Trusted());
    // A pin made by hand with the Stranger fingerprint, while the server presents Trusted, fails
    // as Changed. The pin therefore outranks the certificate's valid chain to the test authority.
    TServerIdentity trusted;
    trusted.Host = "127.0.0.1";
    trusted.Port = Peer->Port();
    trusted.Fingerprint = FingerprintOf(Certs.Stranger());
    TTrustStore(Config.Path()).Trust(trusted);

    auto transport = Transport(TFtpProtocol::Auto);
    const TSecureFetch fetched = Fetch(*transport);
    std::string warning;
    try {
        transport->CheckFailure(fetched.Code);
    } catch (const EUntrustedServer& e) {
        warning = e.what();
        EXPECT_EQ(e.Identity().Trust, TTrustState::Changed);
        EXPECT_EQ(e.Identity().Fingerprint, FingerprintOf(Certs.Trusted()));
        EXPECT_EQ(e.Identity().TrustedFingerprint, trusted.Fingerprint);
    }
    EXPECT_EQ(warning, "VAROVÁNÍ: Server 127.0.0.1:" + std::to_string(Peer->Port()) +
                           " předložil jiný klíč, než kterému jste dříve důvěřovali (nyní " +
                           FingerprintOf(Certs.Trusted()) + ", dříve " + trusted.Fingerprint +
                           "). Může jít o podvržený server, proto spojení bylo odmítnuto a "
                           "heslo nebylo odesláno.");
    // The refusal happens before login, so the password never reaches the server.
    EXPECT_THAT(Peer->Commands(), Not(HasSubstr("PASS")));
}

INSTANTIATE_TEST_SUITE_P(Peers, FtpsTransportTest,
                         ::testing::Values(TPeerKind::Pyftpdlib, TPeerKind::Vsftpd),
                         [](const auto& peer) {
                             // The parameter becomes a readable suffix in the test names.
                             return peer.param == TPeerKind::Pyftpdlib ? "pyftpdlib" : "vsftpd";
                         });

// auto and ftps against servers that do not speak TLS: auto goes on in clear text and says
// so through Encrypted(); ftps refuses.
TEST(FtpsFallbackTest, AutoUsesAServerWithoutTlsInClearTextFtpsRefusesIt) {
    // Started with no TLS options, this server does not offer TLS at all.
    TFtpTestServer server;
    server.AddFile("www/a.txt", cContent);
    server.Start();
    const TTempDir config;
    TSecureTransport automatic(TFtpProtocol::Auto, "127.0.0.1", server.Port(),
                               TTrustStore(config.Path()));
    const TSecureFetch plain =
        TSecureFetch::Run(automatic, "/www/a.txt", TFtpTestServer::User, TFtpTestServer::Password);
    ASSERT_EQ(plain.Code, 0) << plain.Error;
    EXPECT_EQ(plain.Body, cContent);
    // Auto went on without TLS, and Encrypted and Negotiated are how a caller learns that.
    EXPECT_FALSE(automatic.Encrypted());
    EXPECT_EQ(automatic.Negotiated(), TFtpProtocol::Ftp);

    TSecureTransport required(TFtpProtocol::Ftps, "127.0.0.1", server.Port(),
                              TTrustStore(config.Path()));
    const TSecureFetch refused =
        TSecureFetch::Run(required, "/www/a.txt", TFtpTestServer::User, TFtpTestServer::Password);
    EXPECT_NE(refused.Code, 0);
    // CheckFailure after a fetch and a direct Probe must give the same explanation when ftps meets
    // a server without TLS.
    EXPECT_EQ(ErrorOf([&] { required.CheckFailure(refused.Code); }),
              "Server odmítl šifrované spojení (AUTH TLS), které nastavení vyžaduje.");
    EXPECT_EQ(ErrorOf([&] { required.Probe(); }),
              "Server odmítl šifrované spojení (AUTH TLS), které nastavení vyžaduje.");
}

TEST(FtpsFallbackTest, ProbeOfAnUnreachableServerNamesTheConnectionFailure) {
    const int port = TServerProcess::FreePort();  // nothing listens there
    const TTempDir config;
    for (const auto protocol : {TFtpProtocol::Ftps, TFtpProtocol::Sftp}) {
        TSecureTransport transport(protocol, "127.0.0.1", port, TTrustStore(config.Path()));
        // Only the port is checked, for both ftps and sftp, so the message names where the
        // connection was attempted.
        EXPECT_THAT(ErrorOf([&] { transport.Probe(); }), HasSubstr(std::to_string(port)));
    }
}

// A server that offers TLS without requiring it: auto takes the offer.
TEST(FtpsFallbackTest, AutoUsesTlsWhereTheServerOffersIt) {
    const TTestCertificates certs;
    TVsftpdTestServer server;
    server.AddFile("www/a.txt", cContent);
    // The false argument starts the server with TLS offered but not required, per the test's own
    // comment.
    server.Start(certs.Trusted(), false);
    const TTempDir config;
    TSecureTransport automatic(TFtpProtocol::Auto, "127.0.0.1", server.Port(),
                               TTrustStore(config.Path()), certs.CaFile());
    const TSecureFetch fetched =
        TSecureFetch::Run(automatic, "/www/a.txt", TTestUser::Name, TTestUser::Password);
    ASSERT_EQ(fetched.Code, 0) << fetched.Error;
    EXPECT_EQ(fetched.Body, cContent);
    EXPECT_TRUE(automatic.Encrypted());
    EXPECT_EQ(automatic.Negotiated(), TFtpProtocol::Ftps);
    EXPECT_THAT(server.Log(), HasSubstr("AUTH TLS"));
    EXPECT_THAT(server.Log(), HasSubstr("PROT P"));
}

// A pin says the server spoke TLS before: with auto, a server that now refuses TLS (a
// downgrade) is not used in clear text.
TEST(FtpsFallbackTest, AutoWithAPinRefusesClearText) {
    TFtpTestServer server;
    server.AddFile("www/a.txt", cContent);
    server.Start();
    const TTempDir config;
    TServerIdentity pinned;
    pinned.Host = "127.0.0.1";
    pinned.Port = server.Port();
    // The pin's fingerprint is of arbitrary text. Its presence for this host and port alone makes
    // auto refuse clear text, and no PASS is ever sent.
    pinned.Fingerprint = TFingerprint::Of("earlier key");
    TTrustStore(config.Path()).Trust(pinned);
    TSecureTransport automatic(TFtpProtocol::Auto, "127.0.0.1", server.Port(),
                               TTrustStore(config.Path()));
    const TSecureFetch fetched =
        TSecureFetch::Run(automatic, "/www/a.txt", TFtpTestServer::User, TFtpTestServer::Password);
    EXPECT_NE(fetched.Code, 0);
    EXPECT_TRUE(fetched.Body.empty());
    for (const auto& line : server.Commands()) {
        EXPECT_THAT(line, Not(HasSubstr("PASS")));
    }
}

// A server whose data connections show another certificate than its trusted control
// connection (a relay in between): the refusal says exactly that and names the data
// connection's key; it is no question of trust, as trusting the server again changes nothing.
TEST(FtpsDataConnection, AnotherCertificateOnTheDataConnectionIsNamedAndNotOfferedForTrust) {
    const TTestCertificates certs;
    const TTempDir config;
    TFtpTestServer server;
    server.AddFile("www/a.txt", cContent);
    const auto control = certs.Stranger();
    const auto data = certs.SelfSigned();
    // The control connection shows the Stranger certificate and the data connections show the
    // SelfSigned one.
    server.Start({"--tls-cert", control.CertFile, "--tls-key", control.KeyFile, "--tls-required",
                  "--data-tls-cert", data.CertFile, "--data-tls-key", data.KeyFile});
    const auto transport = [&] {
        return std::make_unique<TSecureTransport>(TFtpProtocol::Ftps, "127.0.0.1", server.Port(),
                                                  TTrustStore(config.Path()), certs.CaFile());
    };
    // Trusting the probed control identity lets the control connection pass, so the fetch can only
    // fail on the data connection.
    const TServerIdentity trusted = transport()->Probe();
    TTrustStore(config.Path()).Trust(trusted);

    auto pinned = transport();
    const TSecureFetch file =
        TSecureFetch::Run(*pinned, "/www/a.txt", TFtpTestServer::User, TFtpTestServer::Password);
    ASSERT_NE(file.Code, 0) << file.Body;
    const TServerIdentity shown = TCertificateReader::FromPem(ReadFileBytes(data.CertFile));
    std::string refusal;
    // An EUntrustedServer would offer the key for trust, which is wrong here. The refusal must
    // instead arrive as an EMurnoError of kind Untrusted.
    try {
        pinned->CheckFailure(file.Code);
    } catch (const EUntrustedServer& e) {
        ADD_FAILURE() << "offered for trust: " << e.what();
    } catch (const EMurnoError& e) {
        EXPECT_EQ(e.Kind(), TErrorKind::Untrusted);
        refusal = e.what();
    }
    EXPECT_EQ(refusal, "Datové spojení serveru 127.0.0.1:" + std::to_string(server.Port()) +
                           " předložilo jiný certifikát než řídicí spojení, kterému důvěřujete "
                           "(otisk " +
                           trusted.Fingerprint +
                           "), proto byl přenos odmítnut. Datové spojení: otisk klíče " +
                           shown.Fingerprint + ", certifikát pro " + shown.Subject +
                           ", otisk certifikátu (SHA-256) " + shown.CertificateSha256 +
                           ". Může jít o zařízení, které spojení zachytává, nebo o chybné "
                           "nastavení serveru: obraťte se na správce hostingu.")
        << file.Code << " " << file.Error;
    EXPECT_NE(shown.Fingerprint, trusted.Fingerprint);
    // Trusting the server again would not change the data certificate, so the message must not
    // point to --trust-server.
    EXPECT_THAT(refusal, Not(HasSubstr("--trust-server")));
}
