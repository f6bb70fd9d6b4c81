/*
 * Checks how protocol setting text maps to a protocol value, its URL scheme and its default port.
 * It also checks that any other text is refused with a Czech message naming the four choices.
 */
#include "backup/TFtpProtocol.h"

#include <gtest/gtest.h>

#include "support/ErrorOf.h"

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
        // Empty text parses to Auto, whose name is "auto", so only non-empty texts can round-trip
        // back to themselves.
        if (!c.Text.empty()) {
            EXPECT_EQ(TFtpProtocolName::Name(protocol), c.Text);
        }
    }
}

TEST(FtpProtocolTest, UnknownNameIsRefused) {
    // Matching is exact: upper case, a trailing space or another scheme all throw, and the message
    // quotes the text unchanged.
    for (const std::string text : {"FTPS", "scp", "ftps ", "http"}) {
        EXPECT_EQ(ErrorOf([&] { TFtpProtocolName::Parse(text); }),
                  "Neznámý protokol FTP \"" + text + "\" (lze zvolit auto, ftp, ftps nebo sftp).");
    }
}
