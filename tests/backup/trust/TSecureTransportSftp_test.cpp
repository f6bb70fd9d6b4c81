/*
 * Runs the SFTP transport against a local sshd started with chosen host keys and a trust store
 * kept in a temporary folder, checking how unknown, changed, revoked and trusted keys are handled.
 * Each test starts the server, builds a transport on the store's path, fetches a file through it,
 * and reads the refused identity from the exception CheckFailure throws for the fetch code. Trust
 * is written to disk through a fresh TTrustStore, so a transport built afterwards sees it. The
 * sshd log is read after Stop and shows whether a password was ever accepted or sent.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "backup/trust/EUntrustedServer.h"
#include "backup/trust/TIdentityText.h"
#include "backup/trust/TSecureTransport.h"
#include "backup/trust/TSshHostKey.h"
#include "common/EMurnoError.h"
#include "settings/TBase64.h"
#include "support/TProcessRun.h"
#include "support/TSecureFetch.h"
#include "support/TSshdTestServer.h"
#include "support/TTempDir.h"
#include "support/TTestHostKeys.h"
#include "support/TTestUser.h"
#include "support/TestFiles.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Body of www/a.txt; a successful fetch must return exactly these bytes.
const std::string cContent = "SFTP test content 7730\n";

// Counts occurrences of part in text, overlapping ones included, because each search restarts one
// byte after the last hit: CountOf("aaa", "aa") is 2. The tests use it on the sshd log to count
// logins.
size_t CountOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Members are built in declaration order, so the keys exist before the server. Each test chooses
// which key the server starts with.
class SftpTransportTest : public ::testing::Test {
  protected:
    // Files are added before any test calls Start, so the file and the img folder are both there
    // on the first connection.
    SftpTransportTest() {
        Server.AddFile("www/a.txt", cContent);
        Server.AddFile("www/img/logo.png", "png");
    }

    // Fetches a path under the server's root with the test user's password. The result is returned
    // unchecked.
    TSecureFetch Fetch(TSecureTransport& transport, const std::string& relative) {
        return TSecureFetch::Run(transport, Server.RemotePath(relative), TTestUser::Name,
                                 TTestUser::Password);
    }

    // Each call builds a new transport over a new TTrustStore on the same folder, so it sees
    // whatever trust earlier steps wrote there.
    TSecureTransport Transport() {
        return TSecureTransport(TFtpProtocol::Sftp, "127.0.0.1", Server.Port(),
                                TTrustStore(Config.Path()));
    }

    // What refused the request, checked the way the engine will.
    TServerIdentity Refused(TSecureTransport& transport) {
        // The fetch must fail with an empty body before CheckFailure is asked why it failed.
        const TSecureFetch fetched = Fetch(transport, "www/a.txt");
        EXPECT_NE(fetched.Code, 0);
        EXPECT_TRUE(fetched.Body.empty());
        try {
            // Only an EUntrustedServer counts. Any other outcome is recorded as a failure and an
            // empty identity is returned, so the caller's field checks fail as well.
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

// Unknown key: the fetch is refused, and Probe reports the same key without trusting it. Once the
// probed identity is stored, a new transport fetches both a file and a listing.
TEST_F(SftpTransportTest, UnknownHostKeyIsReportedThenTrustedAndUsed) {
    Server.Start(Keys.PrivateKey("first"));
    TSecureTransport transport(TFtpProtocol::Sftp, "127.0.0.1", Server.Port(),
                               TTrustStore(Config.Path()));
    const TServerIdentity refused = Refused(transport);
    EXPECT_EQ(refused.Trust, TTrustState::Unknown);
    EXPECT_EQ(refused.Fingerprint, Keys.Fingerprint("first"));
    EXPECT_EQ(refused.KeyType, "ssh-ed25519");
    EXPECT_EQ(refused.Port, Server.Port());

    // Probe on the refusing transport still reports Unknown: asking about the key does not trust
    // it.
    const TServerIdentity probed = transport.Probe();
    EXPECT_EQ(probed.Fingerprint, Keys.Fingerprint("first"));
    EXPECT_EQ(probed.Trust, TTrustState::Unknown);

    // Trust goes to disk, and the transport built next reads it back from there.
    TTrustStore(Config.Path()).Trust(probed);
    TSecureTransport trusted(TFtpProtocol::Sftp, "127.0.0.1", Server.Port(),
                             TTrustStore(Config.Path()));
    EXPECT_EQ(trusted.Probe().Trust, TTrustState::Known);
    const TSecureFetch file = Fetch(trusted, "www/a.txt");
    ASSERT_EQ(file.Code, 0) << file.Error;
    EXPECT_EQ(file.Body, cContent);
    // A path ending in a slash lists the folder; the listing must name both the file and the
    // subfolder.
    const TSecureFetch listing = Fetch(trusted, "www/");
    ASSERT_EQ(listing.Code, 0) << listing.Error;
    EXPECT_THAT(listing.Body, HasSubstr("a.txt"));
    EXPECT_THAT(listing.Body, HasSubstr("img"));
    // Code 0 is success, which CheckFailure must accept without throwing.
    EXPECT_NO_THROW(trusted.CheckFailure(0));
}

TEST_F(SftpTransportTest, ChangedHostKeyFailsWithAWarningAndNoLogin) {
    // The server presents the second key while the store trusts the first.
    Server.Start(Keys.PrivateKey("second"));
    // known_hosts holds the first key for this server.
    std::istringstream pub(ReadFileBytes(Keys.PrivateKey("first") + ".pub"));
    std::string type;
    std::string blob;
    // Reads the first two whitespace-separated fields of the .pub file, the key type and then the
    // base64 key; the trailing comment field is left unread.
    pub >> type >> blob;
    // FromBlob yields a key with no server, so host and port are set before it is trusted.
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
    // The refusal names the server, the new fingerprint and the old one, in this exact order and
    // wording.
    EXPECT_EQ(TIdentityText::Refusal(refused),
              "VAROVÁNÍ: Server 127.0.0.1:" + std::to_string(Server.Port()) +
                  " předložil jiný klíč, než kterému jste dříve důvěřovali (nyní " +
                  Keys.Fingerprint("second") + ", dříve " + Keys.Fingerprint("first") +
                  "). Může jít o podvržený server, proto spojení bylo odmítnuto a heslo nebylo "
                  "odesláno.");
    // Probe agrees with the refused fetch.
    EXPECT_EQ(transport.Probe().Trust, TTrustState::Changed);
    // sshd saw connections, but never a password.
    Server.Stop();
    // Both checks read the log after Stop. A closed connection shows the client did connect, and
    // the absent word shows it stopped before authenticating.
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
    // Guards the premise that the stored key is of another type than the server's ed25519 key.
    ASSERT_EQ(type, "ecdsa-sha2-nistp256");
    TServerIdentity earlier = TSshHostKey::FromBlob(TBase64::DecodeLenient(blob));
    earlier.Host = "127.0.0.1";
    earlier.Port = Server.Port();
    TTrustStore(Config.Path()).Trust(earlier);

    TSecureTransport transport = Transport();
    const TServerIdentity refused = Refused(transport);
    // The refusal carries the offered ed25519 key as the new one and the stored ecdsa fingerprint
    // as the trusted one.
    EXPECT_EQ(refused.Trust, TTrustState::Changed);
    EXPECT_EQ(refused.KeyType, "ssh-ed25519");
    EXPECT_EQ(refused.Fingerprint, Keys.Fingerprint("first"));
    EXPECT_EQ(refused.TrustedFingerprint, Keys.Fingerprint("ecdsa"));
    EXPECT_THAT(TIdentityText::Refusal(refused), HasSubstr("VAROVÁNÍ: Server 127.0.0.1:"));
    const TServerIdentity probed = transport.Probe();
    EXPECT_EQ(probed.Trust, TTrustState::Changed);
    EXPECT_EQ(probed.Fingerprint, Keys.Fingerprint("first"));

    // Trusting the probed key must replace the ecdsa entry for this server, after which the next
    // fetch succeeds.
    TTrustStore(Config.Path()).Trust(probed);
    TSecureTransport trusted = Transport();
    const TSecureFetch fetched = Fetch(trusted, "www/a.txt");
    EXPECT_EQ(fetched.Code, 0) << fetched.Error;
    EXPECT_EQ(fetched.Body, cContent);
    // Three connections reach sshd here: the refused fetch, the probe and the final fetch. A count
    // of 1 means only one of them authenticated.
    Server.Stop();
    // Only the last connection logged in.
    EXPECT_EQ(CountOf(Server.Log(), "Accepted password"), 1u) << Server.Log();
}

// Describe gives the server with its port, the key type and the fingerprint, each on its own line
// ending in a newline.
TEST_F(SftpTransportTest, DescriptionNamesServerKeyTypeAndFingerprint) {
    Server.Start(Keys.PrivateKey("first"));
    const TServerIdentity key = Transport().Probe();
    EXPECT_EQ(TIdentityText::Describe(key),
              "Server: 127.0.0.1:" + std::to_string(Server.Port()) +
                  "\nTyp klíče: ssh-ed25519\nOtisk klíče: " + Keys.Fingerprint("first") + "\n");
}

namespace {

// "type base64" of a test key's public half.
std::string PublicKey(const TTestHostKeys& keys, const std::string& name) {
    std::istringstream pub(ReadFileBytes(keys.PrivateKey(name) + ".pub"));
    std::string type;
    std::string blob;
    pub >> type >> blob;
    return type + " " + blob;
}

}  // namespace

// known_hosts as people and other programs leave it, against sshd with two host keys: each
// file lets the server in or refuses it the way OpenSSH's ssh does with the same file.
TEST_F(SftpTransportTest, KnownHostsIsReadAsOpenSshReadsIt) {
    // sshd offers both an ecdsa and an ed25519 key, so a known_hosts entry of either type can
    // match.
    Server.Start(std::vector<std::string>{Keys.PrivateKey("ecdsa"), Keys.PrivateKey("first")});
    const std::string name = "[127.0.0.1]:" + std::to_string(Server.Port());
    const std::string ecdsa = PublicKey(Keys, "ecdsa");
    const std::string first = PublicKey(Keys, "first");
    const std::string second = PublicKey(Keys, "second");
    enum class TEnd { Fetched, Revoked, Asked };  // Asked: offered for trust
    // Lines that cannot be read must be skipped so the valid line after them still matches: bad
    // base64, an ed25519 blob under ssh-rsa, an oversized key and an unknown marker. A negated
    // pattern excludes this host, so nothing matches and the key is offered. ? in an address
    // pattern matches one character. A revocation applies only to the key it names.
    const struct {
        const char* Name;
        std::string File;
        bool Hashed;  // names hashed by "ssh-keygen -H" afterwards
        TEnd End;
    } cases[] = {
        {"CR LF line ends", "# hosts\r\n" + name + " " + first + " comment\r\n", false,
         TEnd::Fetched},
        {"unreadable lines first",
         "garbage\n" + name + " ssh-ed25519 !!!notbase64!!!\n" + name + " ssh-rsa " +
             first.substr(first.find(' ') + 1) + "\n" + name + " ssh-ed25519 " +
             std::string(100000, 'A') + "\n@unknown-marker " + name + " " + second + "\n" + name +
             " " + first + "\n",
         false, TEnd::Fetched},
        {"the ed25519 key among others",
         "other.example " + second + "\n" + name + " " + first + "\n", false, TEnd::Fetched},
        {"only the ecdsa key", name + " " + ecdsa + "\n", false, TEnd::Fetched},
        {"a wildcard and a list",
         "*.example,[127.0.0.?]:" + std::to_string(Server.Port()) + " " + first + "\n", false,
         TEnd::Fetched},
        {"a negated pattern", "*,!" + name + " " + first + "\n", false, TEnd::Asked},
        {"hashed names", name + " " + first + "\n", true, TEnd::Fetched},
        {"the key revoked", "@revoked * " + first + "\n" + name + " " + first + "\n", false,
         TEnd::Revoked},
        {"another key revoked", "@revoked * " + second + "\n" + name + " " + first + "\n", false,
         TEnd::Fetched},
    };
    // Every case overwrites known_hosts completely and builds a new store and transport on it, so
    // no case sees another case's file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TTrustStore store(Config.Path());
        WriteFileBytes(store.KnownHostsFile(), c.File);
        // ssh-keygen -H rewrites the names as hashes. The check after it makes sure the plain
        // address is gone; otherwise the case would be testing unhashed names.
        if (c.Hashed) {
            ASSERT_EQ(TProcessRun::Run({"/usr/bin/ssh-keygen", "-H", "-f", store.KnownHostsFile()})
                          .ExitCode,
                      0);
            ASSERT_THAT(ReadFileBytes(store.KnownHostsFile()), Not(HasSubstr("127.0.0.1")));
        }
        TSecureTransport transport = Transport();
        const TSecureFetch fetched = Fetch(transport, "www/a.txt");
        std::string refusal;
        bool offered = false;
        // EUntrustedServer is caught first, so it counts as an offer even if it also derives from
        // EMurnoError. Any other EMurnoError must be of kind Untrusted and stands for a refusal
        // with no offer.
        try {
            transport.CheckFailure(fetched.Code);
        } catch (const EUntrustedServer& e) {
            offered = true;
            refusal = e.what();
        } catch (const EMurnoError& e) {
            EXPECT_EQ(e.Kind(), TErrorKind::Untrusted);
            refusal = e.what();
        }
        switch (c.End) {
            case TEnd::Fetched:
                EXPECT_EQ(fetched.Code, 0) << fetched.Error << refusal;
                EXPECT_EQ(fetched.Body, cContent);
                break;
            // A revoked key is refused outright: no offer, the full message, and Probe throws
            // instead of returning an identity.
            case TEnd::Revoked:
                EXPECT_NE(fetched.Code, 0);
                EXPECT_FALSE(offered);
                EXPECT_EQ(refusal, "Server 127.0.0.1:" + std::to_string(Server.Port()) +
                                       " předložil klíč " + Keys.Fingerprint("first") +
                                       ", který je v souboru known_hosts označen jako zneplatněný "
                                       "(@revoked), proto bylo spojení odmítnuto a heslo nebylo "
                                       "odesláno. Obraťte se na správce hostingu.");
                EXPECT_THROW(transport.Probe(), EMurnoError);
                break;
            case TEnd::Asked:
                EXPECT_NE(fetched.Code, 0);
                EXPECT_TRUE(offered) << refusal;
                break;
        }
    }
    // The revoked key never got the password.
    Server.Stop();
    // Seven cases end in Fetched: CR LF, unreadable lines, among others, only ecdsa, wildcard,
    // hashed and another key revoked. Each adds one login, while the negated and revoked cases add
    // none.
    EXPECT_EQ(CountOf(Server.Log(), "Accepted password"), 7u) << Server.Log();
}
