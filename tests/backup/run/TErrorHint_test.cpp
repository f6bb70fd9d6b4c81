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
    const std::vector<TCase> cases = {
        {"Authentication failed.", login},
        {"Login incorrect.", login},
        {"Authentication failure", login},
        {"Couldn't connect to server", refused},
        {"Failed to connect to 127.0.0.1 port 1 after 0 ms: Connection refused", refused},
        {"Chyba 10061 Connection refused", refused},
        {"Couldn't resolve host name", resolve},
        {"Chyba 11001 Host not found", resolve},
        {"Read timed out.", timeout},
        {"Chyba 10060 Connection timed out", timeout},
        {"Failed to connect to 10.0.0.1 port 21 after 60000 ms: Timeout was reached", timeout},
        {"Chyba 10091 certificate verify failed", tls},
        {"SSL connect error", tls},
        {"Chyba 10054 Connection reset by peer",
         "Server ukončil spojení předčasně: zkuste zálohu zopakovat, případně zkontrolujte "
         "script na serveru."},
        {"Chyba 10040 Message too long",
         "Odpověď scriptu je příliš dlouhá na název souboru: zkontrolujte adresu scriptu v "
         "Nastavení."},
        {"Chyba 0 ",
         "Script nevrátil název souboru se zálohou: zkontrolujte adresu a heslo scriptu v "
         "Nastavení."},
        {"Access to this folder is refused.", ""},
        {"Chyba 0", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Message);
        EXPECT_EQ(TErrorHint::For(c.Message), c.Hint);
        EXPECT_EQ(TErrorHint::Explained(c.Message),
                  c.Hint.empty() ? c.Message : c.Message + " — " + c.Hint);
    }
}

}  // namespace
