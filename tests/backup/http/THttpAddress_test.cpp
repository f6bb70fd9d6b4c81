/*
 * Checks how THttpAddress splits a URL into a TLS flag, host, port, request target and
 * percent-decoded user and password. It also checks that addresses which cannot be requested throw
 * EMurnoError as soon as they are constructed.
 */
#include "backup/http/THttpAddress.h"

#include <gtest/gtest.h>

#include "common/EMurnoError.h"

namespace {

TEST(THttpAddressTest, TakesTheAddressApart) {
    struct TCase {
        std::string Url;
        bool Tls;
        std::string Host;
        int Port;
        std::string Target;
        std::string User, Password;
    };
    for (const TCase& c : {
             // These rows pin the defaults. With no scheme the port is 80. A missing path becomes
             // "/", and a query right after the host gets a leading "/". An IPv6 host keeps its
             // brackets, an empty host becomes localhost, and the scheme matches in any case.
             TCase{"http://example.cz/zal.php?zal=x", false, "example.cz", 80, "/zal.php?zal=x", "",
                   ""},
             TCase{"HTTPS://example.cz:8443", true, "example.cz", 8443, "/", "", ""},
             TCase{"example.cz?zal=x", false, "example.cz", 80, "/?zal=x", "", ""},
             TCase{"http://[::1]:81/a", false, "[::1]", 81, "/a", "", ""},
             TCase{"http://us%65r:p%40ss@h/", false, "h", 80, "/", "user", "p@ss"},
             TCase{"http:///a", false, "localhost", 80, "/a", "", ""},
         }) {
        const THttpAddress address(c.Url);
        EXPECT_EQ(address.Tls(), c.Tls) << c.Url;
        EXPECT_EQ(address.Host(), c.Host) << c.Url;
        EXPECT_EQ(address.Port(), c.Port) << c.Url;
        EXPECT_EQ(address.Target(), c.Target) << c.Url;
        EXPECT_EQ(address.User(), c.User) << c.Url;
        EXPECT_EQ(address.Password(), c.Password) << c.Url;
    }
}

TEST(THttpAddressTest, AddressThatCannotBeRequestedIsAnError) {
    // Ports 0 and 65536 lie outside 1..65535 and "8o" is not a number. An unclosed bracket, a
    // second "@" and a "#" before the path are each refused rather than read some other way.
    for (const std::string url : {"http://h:0/", "http://h:65536/", "http://h:8o/", "http://[::1/a",
                                  "http://a@b@h/", "http://h#x/"}) {
        EXPECT_THROW(THttpAddress{url}, EMurnoError) << url;
    }
    // An empty port after the colon is allowed and falls back to the scheme's port.
    EXPECT_NO_THROW(THttpAddress{"http://h:/"});  // an empty port is the default one
}

}  // namespace
