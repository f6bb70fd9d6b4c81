/*
 * Checks that TServerTrust::EndpointOf turns the FTP address and protocol settings into a
 * protocol, a bare address, a host and a port, and that it rejects unusable values. It also checks
 * that a plain ftp setting has nothing to probe or trust.
 */
#include "backup/run/TServerTrust.h"

#include <gtest/gtest.h>

#include "common/EMurnoError.h"
#include "support/ErrorOf.h"
#include "support/TTempDir.h"

namespace {

// The protocol as the settings file spells it.
TRunSettings Settings(const std::string& address, const std::string& protocol) {
    TRunSettings settings;
    settings.FtpAddress = address;
    // The text is parsed just as the settings file holds it, so both "" and "auto" reach
    // EndpointOf and, in the cases below, both give Auto.
    settings.FtpProtocol = TFtpProtocolName::Parse(protocol);
    return settings;
}

}  // namespace

// The protocol comes from the setting unless the address carries a scheme; the port from
// the address, else the protocol's.
TEST(ServerTrust, EndpointOfTheSettings) {
    struct TCase {
        std::string Address, Protocol;
        TFtpProtocol Expected;
        std::string Bare, Host;
        int Port;
    };
    for (const TCase& c : {
             TCase{"ftp.example.cz", "auto", TFtpProtocol::Auto, "ftp.example.cz", "ftp.example.cz",
                   21},
             TCase{"ftp.example.cz", "", TFtpProtocol::Auto, "ftp.example.cz", "ftp.example.cz",
                   21},
             TCase{"example.cz", "sftp", TFtpProtocol::Sftp, "example.cz", "example.cz", 22},
             TCase{"example.cz:2222", "sftp", TFtpProtocol::Sftp, "example.cz:2222", "example.cz",
                   2222},
             TCase{"sftp://example.cz/www/", "ftp", TFtpProtocol::Sftp, "example.cz", "example.cz",
                   22},
             TCase{"FTPS://ftp.example.cz:2121", "auto", TFtpProtocol::Ftps, "ftp.example.cz:2121",
                   "ftp.example.cz", 2121},
             TCase{"[::1]:990", "ftps", TFtpProtocol::Ftps, "[::1]:990", "::1", 990},
         }) {
        const TServerTrust::TEndpoint endpoint =
            TServerTrust::EndpointOf(Settings(c.Address, c.Protocol));
        EXPECT_EQ(endpoint.Protocol, c.Expected) << c.Address;
        EXPECT_EQ(endpoint.Address, c.Bare) << c.Address;
        EXPECT_EQ(endpoint.Host, c.Host) << c.Address;
        EXPECT_EQ(endpoint.Port, c.Port) << c.Address;
    }
    // Each pair must throw EMurnoError, whether from parsing the setting or from EndpointOf: an
    // unknown scheme, an unknown protocol name, and a host containing a space.
    for (const auto& [address, protocol] : std::vector<std::pair<std::string, std::string>>{
             {"scp://example.cz", "auto"}, {"example.cz", "scp"}, {"ex ample.cz", "ftps"}}) {
        EXPECT_THROW(TServerTrust::EndpointOf(Settings(address, protocol)), EMurnoError)
            << address << " " << protocol;
    }
}

TEST(ServerTrust, PlainFtpHasNothingToTrust) {
    const TTempDir config;
    // The expected text is the refusal for plain ftp, not a connection error, so the protocol is
    // judged before the port matters.
    const TServerTrust trust(Settings("127.0.0.1:1", "ftp"), config.Path());
    EXPECT_EQ(ErrorOf([&] { trust.Probe(); }),
              "Protokol ftp nešifruje a server se ničím neprokazuje, není čemu důvěřovat.");
    // stored starts true, so the final check proves that TrustIfPresented cleared it before
    // throwing rather than leaving it untouched.
    bool stored = true;
    EXPECT_THROW(trust.TrustIfPresented("SHA256:kratky", stored), EMurnoError);
    EXPECT_FALSE(stored);
}
