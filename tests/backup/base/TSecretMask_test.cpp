/*
 * Tests that TSecretMask replaces each registered secret with TSecretMask::cMask in every form it
 * can take in a log line. These forms are plain text, other ASCII case, percent- or form-encoded,
 * HTML-escaped, Base64 (alone, after a user name, or cut out of longer Base64), and the value of
 * the dump request's "zal" query parameter. Text that only resembles a secret is left as it is.
 */
#include "backup/base/TSecretMask.h"

#include <gtest/gtest.h>

#include <string>

#include "settings/TBase64.h"

namespace {

// Holds non-ASCII letters, a space and "&=+/?", so each encoding below changes it in a different
// way.
const std::string cSecret = "Tajné heslo&x=1+2/?";
const std::string cMask = TSecretMask::cMask;

TSecretMask Mask() {
    TSecretMask mask;
    // The list passed with this secret makes the Base64 of "pekarstvi:" plus the secret maskable,
    // as the "Base64 with the user" case shows.
    mask.AddSecret(cSecret, {"pekarstvi"});
    mask.AddSecret("Ftp-heslo.7");
    return mask;
}

TEST(TSecretMaskTest, EveryFormOfASecretIsHidden) {
    const struct {
        const char* Name;
        std::string Text;
        std::string Shown;
    } cases[] = {
        {"as typed", "heslo " + cSecret + " konec", "heslo " + cMask + " konec"},
        {"other ASCII case", "TAJNé HESLO&X=1+2/? a ftp-HESLO.7", cMask + " a " + cMask},
        {"percent-encoded", "p=Tajn%C3%A9%20heslo%26x%3D1%2B2%2F%3F;", "p=" + cMask + ";"},
        {"percent-encoded, lower-case hex", "Tajn%c3%a9%20heslo%26x%3d1%2b2%2f%3f", cMask},
        {"form-encoded", "Tajn%C3%A9+heslo%26x%3D1%2B2%2F%3F", cMask},
        {"partly encoded", "Tajné%20heslo&x=1%2B2/?", cMask},
        {"HTML-escaped", "<b>Tajné heslo&amp;x=1+2/?</b>", "<b>" + cMask + "</b>"},
        {"Base64", "Basic " + TBase64::Encode(cSecret), "Basic " + cMask},
        {"Base64 with the user", TBase64::Encode("pekarstvi:" + cSecret), cMask},
        {"Base64 inside other Base64", TBase64::Encode("xy" + cSecret + "z").substr(3, 26), cMask},
        {"the dump request's query", "GET /d.php?zal=whatever%20else&b=1 HTTP/1.0",
         "GET /d.php?zal=" + cMask + "&b=1 HTTP/1.0"},
        {"an empty query value stays empty", "/d.php?zal=&b", "/d.php?zal=&b"},
        {"the second secret", "530 Ftp-heslo.7 refused", "530 " + cMask + " refused"},
        {"nothing to hide", "Tajné heslí a Ftp-heslo.8", "Tajné heslí a Ftp-heslo.8"},
        {"a part is not the secret", "Tajné heslo&x=1+2", "Tajné heslo&x=1+2"},
    };
    // "Base64 inside other Base64" takes characters 3 to 28 of an encoding that starts with "xy".
    // The secret therefore does not begin on a 3-byte boundary of that encoding.
    const TSecretMask mask = Mask();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Compared without printing: a fault would show the secret.
        EXPECT_TRUE(mask.Masked(c.Text) == c.Shown);
    }
}

// An empty secret is ignored: the mask stays Empty() and leaves text unchanged.
TEST(TSecretMaskTest, AnEmptySecretHidesNothing) {
    TSecretMask mask;
    mask.AddSecret("");
    EXPECT_TRUE(mask.Empty());
    EXPECT_EQ(mask.Masked("Záloha dat byla dokončena"), "Záloha dat byla dokončena");
}

}  // namespace
