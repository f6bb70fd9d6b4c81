/*
 * Checks TFtpProtocolName, which turns the protocol setting's text into TFtpProtocol and back,
 * gives each protocol's URL scheme and default port, and splits a typed server address into
 * scheme, host with port, and path. Unknown names fail with one Czech message that quotes the
 * offending text as typed.
 */
#include "settings/TFtpProtocol.h"

#include <gtest/gtest.h>

#include "support/ErrorOf.h"

// An empty setting parses as Auto, so a settings file written before this setting existed still
// works. Explicit-TLS ftps keeps the ftp scheme and port 21; only sftp changes both.
TEST(FtpProtocolTest, NamesSchemesAndPorts) {
    struct TCase {
        std::string Text;
        TFtpProtocol Protocol;
        std::string Scheme;
        int Port;
    };
    const TCase cases[] = {
        {"auto", TFtpProtocol::Auto, "ftp", 21},
        {"", TFtpProtocol::Auto, "ftp", 21},  // a settings file from before the setting
        {"ftp", TFtpProtocol::Ftp, "ftp", 21},
        {"ftps", TFtpProtocol::Ftps, "ftp", 21},  // explicit TLS: ftp:// and AUTH TLS
        {"sftp", TFtpProtocol::Sftp, "sftp", 22},
    };
    for (const auto& c : cases) {
        const TFtpProtocol protocol = TFtpProtocolName::Parse(c.Text);
        EXPECT_EQ(protocol, c.Protocol) << c.Text;
        EXPECT_EQ(TFtpProtocolName::UrlScheme(protocol), c.Scheme) << c.Text;
        EXPECT_EQ(TFtpProtocolName::DefaultPort(protocol), c.Port) << c.Text;
        // The empty case is skipped because Name(Auto) gives "auto", not "".
        if (!c.Text.empty()) {
            EXPECT_EQ(TFtpProtocolName::Name(protocol), c.Text);
        }
    }
}

TEST(FtpProtocolTest, UnknownNameIsRefused) {
    // Parse neither folds case nor trims, so "FTPS" and "ftps " (with a trailing space) are
    // refused along with unknown names.
    for (const std::string text : {"FTPS", "scp", "ftps ", "http"}) {
        EXPECT_EQ(ErrorOf([&] { TFtpProtocolName::Parse(text); }),
                  "Neznámý protokol FTP \"" + text + "\" (lze zvolit auto, ftp, ftps nebo sftp).");
    }
}

TEST(FtpProtocolTest, TypedAddressIsTakenApart) {
    struct TCase {
        std::string Typed;
        bool HasScheme;
        TFtpProtocol Protocol;
        std::string Address;
        std::string Path;
    };
    const TCase cases[] = {
        {"ftp.example.net", false, TFtpProtocol::Auto, "ftp.example.net", ""},
        {"ftp.example.net:2121", false, TFtpProtocol::Auto, "ftp.example.net:2121", ""},
        {"ftp://ftp.example.net", true, TFtpProtocol::Ftp, "ftp.example.net", ""},
        {"FTPS://ftp.example.net:990/", true, TFtpProtocol::Ftps, "ftp.example.net:990", "/"},
        {"sftp://[::1]:2222/www/", true, TFtpProtocol::Sftp, "[::1]:2222", "/www/"},
        {"ftps://host", true, TFtpProtocol::Ftps, "host", ""},
    };
    for (const auto& c : cases) {
        const TTypedAddress split = TFtpProtocolName::Split(c.Typed);
        EXPECT_EQ(split.HasScheme, c.HasScheme) << c.Typed;
        EXPECT_EQ(split.Protocol, c.Protocol) << c.Typed;
        EXPECT_EQ(split.Address, c.Address) << c.Typed;
        EXPECT_EQ(split.Path, c.Path) << c.Typed;
    }
    // A typed address with an unknown scheme fails with the same text as Parse, quoting only the
    // scheme.
    EXPECT_EQ(ErrorOf([] { TFtpProtocolName::Split("http://host/"); }),
              "Neznámý protokol FTP \"http\" (lze zvolit auto, ftp, ftps nebo sftp).");
}
