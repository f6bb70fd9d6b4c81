#include "backup/run/TErrorHint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The raw texts a run may log, from libcurl, the FTP server and the dump request's error
// line; each keeps its words and gets the explanation after " — ".
TEST(TErrorHintTest, ExplainsTheRawTransportTexts) {
    struct TCase {
        std::string Message;
        std::string Hint;  // empty: no explanation
    };
    const std::string login =
        "FTP server odmítl přihlášení: zkontrolujte heslo FTP v Nastavení a také jméno uživatele "
        "FTP.";
    const std::string refused =
        "Server odmítl spojení: zkontrolujte adresu a port serveru v Nastavení a zda server běží.";
    const std::string resolve =
        "Název serveru se nepodařilo najít: zkontrolujte adresu serveru v Nastavení a připojení "
        "k internetu.";
    const std::string timeout =
        "Server neodpověděl včas: zkontrolujte adresu serveru v Nastavení, připojení k internetu "
        "a firewall.";
    const std::string tls =
        "Zabezpečené spojení se nepodařilo navázat: zkontrolujte adresu serveru v Nastavení a "
        "jeho certifikát.";
    const std::string network =
        "Síť není dostupná: zkontrolujte připojení k internetu a adresu serveru v Nastavení.";
    const std::string general =
        "Zálohu se nepodařilo dokončit: zkontrolujte Nastavení a připojení k internetu a zkuste "
        "zálohu zopakovat.";
    const std::vector<TCase> cases = {
        {"Authentication failed.", login},
        {"Login incorrect.", login},
        {"Authentication failure", login},
        {"Couldn't connect to server", refused},
        {"Failed to connect to 127.0.0.1 port 1 after 0 ms: Connection refused", refused},
        {"Chyba: Connection refused", refused},
        {"Couldn't resolve host name", resolve},
        {"Chyba: Host not found", resolve},
        {"Read timed out.", timeout},
        {"Chyba: Connection timed out", timeout},
        {"Failed to connect to 10.0.0.1 port 21 after 60000 ms: Timeout was reached", timeout},
        {"Chyba: certificate verify failed", tls},
        {"SSL connect error", tls},
        {"Chyba: Connection reset by peer",
         "Server ukončil spojení předčasně: zkuste zálohu zopakovat, případně zkontrolujte "
         "script na serveru."},
        {"Chyba: Message too long",
         "Odpověď scriptu je příliš dlouhá na název souboru: zkontrolujte adresu scriptu v "
         "Nastavení."},
        {"Chyba: Network is unreachable", network},
        {"Chyba: No route to host", network},
        {"Chyba: Software caused connection abort",
         "Server ukončil spojení předčasně: zkuste zálohu zopakovat, případně zkontrolujte "
         "script na serveru."},
        {"transfer closed with 1000 bytes remaining to read",
         "Server ukončil spojení předčasně: zkuste zálohu zopakovat, případně zkontrolujte "
         "script na serveru."},
        {"Chyba: Too many open files",
         "Počítači došly prostředky pro další spojení: ukončete jiné programy a zkuste to "
         "znovu."},
        {"Chyba: Invalid argument",
         "Adresu nelze použít: zkontrolujte adresu serveru nebo scriptu v Nastavení."},
        // English that no rule knows still gets a Czech next step; Czech needs none.
        {"Access to this folder is refused.", general},
        {"QUOT command failed with 500", general},
        {"Složku nelze načíst.", ""},
        {"", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Message);
        EXPECT_EQ(TErrorHint::For(c.Message), c.Hint);
        EXPECT_EQ(TErrorHint::Explained(c.Message),
                  c.Hint.empty() ? c.Message : c.Message + " — " + c.Hint);
    }
}

}  // namespace
