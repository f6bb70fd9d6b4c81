/*
 * Tests TTrustStore against files in a temporary folder. Certificate pins go to a pin file of
 * "host:port fingerprint" lines, SSH host keys go to a known_hosts file, and PinState compares a
 * presented fingerprint with the stored pin. Tests write files directly to set up existing
 * content, then check the exact bytes, the 0600 mode or the error text after Trust.
 */
#include "backup/trust/TTrustStore.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "backup/trust/TFingerprint.h"
#include "backup/trust/TSshHostKey.h"
#include "support/ErrorOf.h"
#include "support/TTempDir.h"
#include "support/TestFiles.h"

using ::testing::HasSubstr;

namespace {

// An FTPS identity whose fingerprint is TFingerprint::Of the given string, so equal strings give
// equal pins.
TServerIdentity Certificate(const std::string& host, int port, const std::string& key) {
    TServerIdentity identity;
    identity.Protocol = TFtpProtocol::Ftps;
    identity.Host = host;
    identity.Port = port;
    identity.Fingerprint = TFingerprint::Of(key);
    return identity;
}

// Builds a host-key blob from a 19-byte header naming ssh-ed25519 and 32 key bytes, each set to
// name's first character. Names with different first letters therefore give different keys.
TServerIdentity HostKey(const std::string& host, int port, const std::string& name) {
    const std::string blob =
        std::string("\0\0\0\x0bssh-ed25519\0\0\0\x20", 19) + std::string(32, name.front());
    TServerIdentity key = TSshHostKey::FromBlob(blob);
    key.Host = host;
    key.Port = port;
    return key;
}

// Permission bits of a file, with the type bits masked off by 07777.
mode_t Mode(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

}  // namespace

TEST(TrustStoreTest, PinnedCertificateIsKnownAnotherKeyIsChanged) {
    const TTempDir dir;
    const TTrustStore store(dir.Path());
    // In an empty store every server is Unknown.
    EXPECT_EQ(store.PinState("ftp.example.net", 21, TFingerprint::Of("a")), TTrustState::Unknown);

    store.Trust(Certificate("ftp.example.net", 21, "a"));
    store.Trust(Certificate("ftp.example.net", 2121, "b"));
    struct TCase {
        std::string Host;
        int Port;
        std::string Key;
        TTrustState State;
    };
    // Pins are kept per host and port. Port 2121 has its own pin, port 990 and another host have
    // none, and a different key on a pinned port is Changed.
    const TCase cases[] = {
        {"ftp.example.net", 21, "a", TTrustState::Known},
        {"ftp.example.net", 21, "b", TTrustState::Changed},
        {"ftp.example.net", 2121, "b", TTrustState::Known},
        {"ftp.example.net", 990, "a", TTrustState::Unknown},
        {"other.example.net", 21, "a", TTrustState::Unknown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(store.PinState(c.Host, c.Port, TFingerprint::Of(c.Key)), c.State)
            << c.Host << ":" << c.Port << " " << c.Key;
    }
    // Lines follow trust order, one per server, and the file is created with mode 0600.
    EXPECT_EQ(ReadFileBytes(store.PinFile()), "ftp.example.net:21 " + TFingerprint::Of("a") +
                                                  "\nftp.example.net:2121 " +
                                                  TFingerprint::Of("b") + "\n");
    EXPECT_EQ(Mode(store.PinFile()), 0600u);
}

TEST(TrustStoreTest, TrustingAgainReplacesOnlyThatServersPinAndKeepsOtherLines) {
    const TTempDir dir;
    const TTrustStore store(dir.Path());
    // Existing lines the store does not own, here a comment and a malformed line, stay in place.
    WriteFileBytes(store.PinFile(), "# kept comment\nbroken line\n");
    store.Trust(Certificate("a.example", 21, "old"));
    store.Trust(Certificate("b.example", 21, "b"));
    store.Trust(Certificate("a.example", 21, "new"));
    // Trusting a.example again drops its old line and appends the new pin after b.example's.
    EXPECT_EQ(ReadFileBytes(store.PinFile()), "# kept comment\nbroken line\nb.example:21 " +
                                                  TFingerprint::Of("b") + "\na.example:21 " +
                                                  TFingerprint::Of("new") + "\n");
    EXPECT_EQ(store.PinOf("a.example", 21), TFingerprint::Of("new"));
}

TEST(TrustStoreTest, MalformedPinCountsAsNoPin) {
    const TTempDir dir;
    const TTrustStore store(dir.Path());
    // A fingerprint that is too short and a line with none are both ignored, which gives an empty
    // pin.
    WriteFileBytes(store.PinFile(), "h.example:21 SHA256:short\nh.example:21\n");
    EXPECT_EQ(store.PinOf("h.example", 21), "");
}

TEST(TrustStoreTest, Ipv6ServerIsNamedInBrackets) {
    const TTempDir dir;
    const TTrustStore store(dir.Path());
    // An IPv6 address is written in brackets, so its colons are not read as the port separator,
    // and it reads back as Known.
    store.Trust(Certificate("::1", 21, "k"));
    EXPECT_EQ(ReadFileBytes(store.PinFile()), "[::1]:21 " + TFingerprint::Of("k") + "\n");
    EXPECT_EQ(store.PinState("::1", 21, TFingerprint::Of("k")), TTrustState::Known);
}

TEST(TrustStoreTest, HostThatCouldBreakALineIsRefused) {
    const TTempDir dir;
    const TTrustStore store(dir.Path());
    // A space, newline, comma or '#', or an empty name, could split or confuse a line. Each is
    // refused for both kinds of trust, and neither file gets created.
    for (const char* host : {"a b", "a\nb", "a,b", "", "a#b"}) {
        EXPECT_EQ(ErrorOf([&] { store.Trust(Certificate(host, 21, "k")); }),
                  "Adresa serveru obsahuje znaky, které název serveru mít nemůže.");
        EXPECT_EQ(ErrorOf([&] { store.Trust(HostKey(host, 22, "k")); }),
                  "Adresa serveru obsahuje znaky, které název serveru mít nemůže.");
    }
    EXPECT_FALSE(std::filesystem::exists(store.PinFile()));
    EXPECT_FALSE(std::filesystem::exists(store.KnownHostsFile()));
}

TEST(TrustStoreTest, HostKeyGoesToKnownHostsReplacingOnlyThatServer) {
    const TTempDir dir;
    const TTrustStore store(dir.Path());
    // A known_hosts line may list several names. Only [h.example]:2222 is removed from that line,
    // and keep2.example stays.
    WriteFileBytes(store.KnownHostsFile(),
                   "# mine\nkeep.example ssh-ed25519 AAAA\n"
                   "[h.example]:2222,keep2.example ssh-rsa BBBB\n");
    store.Trust(HostKey("h.example", 2222, "first"));
    store.Trust(HostKey("sftp.example", 22, "s"));
    const TServerIdentity second = HostKey("h.example", 2222, "second");
    store.Trust(second);
    // The later trust of h.example replaces the earlier one and goes last, and the pin file is
    // never created for host keys.
    EXPECT_EQ(
        ReadFileBytes(store.KnownHostsFile()),
        "# mine\nkeep.example ssh-ed25519 AAAA\nkeep2.example ssh-rsa BBBB\n" +
            TSshHostKey::KnownHostsLine("sftp.example", 22, HostKey("sftp.example", 22, "s")) +
            "\n" + TSshHostKey::KnownHostsLine("h.example", 2222, second) + "\n");
    EXPECT_EQ(Mode(store.KnownHostsFile()), 0600u);
    EXPECT_FALSE(std::filesystem::exists(store.PinFile()));
}

TEST(TrustStoreTest, UnwritableFolderFailsAndNamesTheFile) {
    const TTempDir dir;
    // The folder does not exist, so writing the pin file fails and the error names its full path.
    const TTrustStore store(dir / "missing/folder");
    const std::string error = ErrorOf([&] { store.Trust(Certificate("h.example", 21, "k")); });
    EXPECT_EQ(error, "Důvěru k serveru se nepodařilo uložit do souboru " + store.PinFile() + ".");
    EXPECT_THAT(store.PinFile(), HasSubstr("trusted-servers.txt"));
}
