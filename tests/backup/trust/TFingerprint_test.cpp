/*
 * Checks fingerprints of SSH host keys and of TLS certificate public keys, the known_hosts line
 * built from a key, and the refusal of unreadable keys and certificates. It also checks the
 * well-formedness test for fingerprints and the normalising of fingerprints a person types. The
 * helpers take expected values from the openssl command line or from the .pub files of the test
 * keys, so TFingerprint is not checked only against itself.
 */
#include "backup/trust/TFingerprint.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "backup/trust/TCertificateReader.h"
#include "backup/trust/TSshHostKey.h"
#include "common/EMurnoError.h"
#include "settings/TBase64.h"
#include "support/ErrorOf.h"
#include "support/TCommand.h"
#include "support/TTestCertificates.h"
#include "support/TTestHostKeys.h"
#include "support/TestFiles.h"

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

namespace {

// The fingerprint of a certificate's public key computed by the openssl command line
// alone: DER SubjectPublicKeyInfo, SHA-256, Base64 without padding.
std::string OpensslFingerprint(const std::string& certFile) {
    // The pipeline extracts the public key, converts it to DER, hashes the raw bytes and
    // Base64-encodes the result on one line (-A).
    const TCommand digest = TCommand::Run(
        "openssl x509 -in " + TCommand::Quote(certFile) +
        " -pubkey -noout | openssl pkey -pubin -outform der | openssl dgst -sha256 -binary | "
        "openssl base64 -A");
    EXPECT_EQ(digest.ExitCode, 0) << digest.Output;
    std::string text = digest.Output;
    // A 32-byte SHA-256 digest is 44 Base64 characters ending in one '='; stripping that and the
    // newline leaves 43 characters, the unpadded form.
    while (!text.empty() && (text.back() == '=' || text.back() == '\n')) {
        text.pop_back();
    }
    return "SHA256:" + text;
}

// The fields of an OpenSSH public key file: type, Base64 blob, comment.
std::vector<std::string> PublicKeyFields(const std::string& privateKey) {
    std::istringstream in(ReadFileBytes(privateKey + ".pub"));
    // Only the first two fields are read, so the comment in the .pub file is ignored.
    std::vector<std::string> fields(2);
    in >> fields[0] >> fields[1];
    return fields;
}

}  // namespace

TEST(FingerprintTest, HostKeyFingerprintIsWhatSshKeygenPrints) {
    const TTestHostKeys keys;
    for (const char* name : {"first", "second"}) {
        const auto fields = PublicKeyFields(keys.PrivateKey(name));
        // The Base64 blob of the .pub line is the key's wire form, and FromBlob takes the key type
        // and the fingerprint from it.
        const TServerIdentity key = TSshHostKey::FromBlob(TBase64::DecodeLenient(fields[1]));
        EXPECT_EQ(key.Fingerprint, keys.Fingerprint(name));
        EXPECT_EQ(key.KeyType, "ssh-ed25519");
        EXPECT_EQ(key.Protocol, TFtpProtocol::Sftp);
        EXPECT_TRUE(TFingerprint::IsWellFormed(key.Fingerprint));
    }
    EXPECT_NE(keys.Fingerprint("first"), keys.Fingerprint("second"));
}

TEST(FingerprintTest, KnownHostsLineIsOpenSshsFormat) {
    const TTestHostKeys keys;
    const auto fields = PublicKeyFields(keys.PrivateKey("first"));
    const TServerIdentity key = TSshHostKey::FromBlob(TBase64::DecodeLenient(fields[1]));
    // A port other than 22 produces the "[host]:port" form; port 22 produces the bare host name.
    EXPECT_EQ(TSshHostKey::KnownHostsLine("127.0.0.1", 2222, key),
              "[127.0.0.1]:2222 " + fields[0] + " " + fields[1]);
    EXPECT_EQ(TSshHostKey::KnownHostsLine("sftp.example.net", 22, key),
              "sftp.example.net " + fields[0] + " " + fields[1]);
}

TEST(FingerprintTest, BlobWithoutTypeNameIsRefused) {
    // Each blob fails to yield a type name: an empty blob; three bytes, fewer than a length prefix
    // needs; a prefix claiming more bytes than the five that follow; and a name containing a
    // newline. All four must give the same message.
    for (const std::string& blob :
         {std::string(), std::string("\0\0\0", 3), std::string("\0\0\0\x20short", 9),
          std::string("\0\0\0\x03"
                      "a\nb",
                      7)}) {
        EXPECT_EQ(ErrorOf([&] { TSshHostKey::FromBlob(blob); }),
                  "Server nepředložil čitelný klíč SSH.");
    }
}

TEST(FingerprintTest, CertificateIdentityMatchesOpensslAndLibcurlPinForm) {
    const TTestCertificates certs;
    // Certificates from different issuers are fingerprinted the same way. PinnedKeyOption swaps
    // the 7-character "SHA256:" prefix for "sha256//" and restores the one '=' of padding.
    for (const auto& cert : {certs.Trusted(), certs.WrongName(), certs.Stranger()}) {
        const TServerIdentity identity = TCertificateReader::FromPem(ReadFileBytes(cert.CertFile));
        const std::string expected = OpensslFingerprint(cert.CertFile);
        EXPECT_EQ(identity.Fingerprint, expected);
        EXPECT_EQ(TFingerprint::PinnedKeyOption(identity.Fingerprint),
                  "sha256//" + expected.substr(7) + "=");
    }
    const TServerIdentity trusted =
        TCertificateReader::FromPem(ReadFileBytes(certs.Trusted().CertFile));
    EXPECT_EQ(trusted.Subject, "CN = trusted");
    EXPECT_EQ(trusted.Issuer, "CN = Murno test ca");
    EXPECT_EQ(TCertificateReader::FromPem(ReadFileBytes(certs.Stranger().CertFile)).Issuer,
              "CN = Murno test strangerca");
    // The fixed-width, year-first form makes the string comparison that follows agree with the
    // order in time.
    EXPECT_THAT(trusted.ValidFrom, MatchesRegex("20[0-9][0-9]-[01][0-9]-[0-3][0-9] "
                                                "[0-2][0-9]:[0-5][0-9]:[0-5][0-9] UTC"));
    EXPECT_LT(trusted.ValidFrom, trusted.ValidUntil);
}

TEST(FingerprintTest, TextWithoutCertificateIsRefused) {
    // The PEM text has a header and a short body but no end line, so no certificate can be read
    // from it.
    EXPECT_EQ(ErrorOf([] { TCertificateReader::FromPem("-----BEGIN CERTIFICATE-----\nAAAA\n"); }),
              "Server nepředložil čitelný certifikát.");
}

TEST(FingerprintTest, WellFormedFingerprints) {
    const std::string good = TFingerprint::Of("any key");
    struct TCase {
        std::string Text;
        bool WellFormed;
    };
    // Forty-three Base64 characters carry 258 bits for a 256-bit digest, so the last character has
    // two spare low bits. "V" differs from "U" only there, which is why it is rejected as stray
    // low bits.
    const TCase cases[] = {
        {good, true},
        {"SHA256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU", true},  // of ""
        {"sha256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU", false},
        {"SHA256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=", false},  // padded
        {"SHA256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuF", false},    // short
        {"SHA256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFV", false},   // stray low bits
        {"SHA256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hS FU", false},
        {"MD5:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFUxxxx", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TFingerprint::IsWellFormed(c.Text), c.WellFormed) << c.Text;
    }
    // The constant used in the table must really be the digest of empty input, which ties the
    // cases to actual hashing.
    EXPECT_EQ(TFingerprint::Of(""), "SHA256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU");
}

// What a person types after --trust-server=: the padding base64 tools add is dropped, a
// fingerprint of no key is still one (it matches no server), anything else is none.
TEST(FingerprintTest, TypedFingerprints) {
    const std::string good = "SHA256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU";
    struct TCase {
        std::string Typed;
        std::string Compared;
    };
    // One '=' is dropped and two are refused. The "…FV" form is kept as typed even though
    // IsWellFormed rejects it, so FromTyped does not check the spare bits. A short fingerprint
    // with padding, URL-safe characters, a lowercase prefix and empty text all give "".
    const TCase cases[] = {
        {good, good},
        {good + "=", good},
        {"SHA256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFV",
         "SHA256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFV"},
        {good + "==", ""},
        {"SHA256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuF=", ""},
        {"SHA256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hS FU", ""},
        {"SHA256:47DEQpj8HBSa-_TImW+5JCeuQeRkm5NMpJWZG3hSuFU", ""},
        {"sha256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU", ""},
        {"SHA256:kratky", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TFingerprint::FromTyped(c.Typed), c.Compared) << c.Typed;
    }
}
