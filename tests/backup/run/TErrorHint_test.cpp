#include "backup/run/TErrorHint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backup/base/TCurlErrorKind.h"
#include "backup/ftp/TFtpClientReply.h"
#include "backup/http/THttpClientError.h"

namespace {

// The raw texts a run may log, from libcurl, the FTP server and the dump request's error
// line, each with the kind given where it was detected; each keeps its words and gets the
// explanation of its kind after " — ".
TEST(TErrorHintTest, ExplainsTheRawTransportTexts) {
    struct TCase {
        std::string Message;
        TErrorKind Kind;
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
    const auto curl = [](CURLcode code) { return TCurlErrorKind::Of(code); };
    const auto ftp = [](int code, const char* text) { return TFtpClientReply::Kind(code, text); };
    const auto http = [](int number) { return THttpClientError::Kind(number); };
    const std::vector<TCase> cases = {
        {"Authentication failed.", curl(CURLE_LOGIN_DENIED), login},
        {"Login incorrect.", ftp(530, "Login incorrect."), login},
        {"Authentication failure", curl(CURLE_LOGIN_DENIED), login},
        {"Couldn't connect to server", curl(CURLE_COULDNT_CONNECT), refused},
        {"Failed to connect to 127.0.0.1 port 1 after 0 ms: Connection refused",
         curl(CURLE_COULDNT_CONNECT), refused},
        {"Chyba 10061 Connection refused", http(10061), refused},
        {"Couldn't resolve host name", curl(CURLE_COULDNT_RESOLVE_HOST), resolve},
        {"Chyba 11001 Host not found", http(11001), resolve},
        {"Read timed out.", curl(CURLE_OPERATION_TIMEDOUT), timeout},
        {"Chyba 10060 Connection timed out", http(10060), timeout},
        {"Failed to connect to 10.0.0.1 port 21 after 60000 ms: Timeout was reached",
         curl(CURLE_OPERATION_TIMEDOUT), timeout},
        {"Chyba 10091 certificate verify failed", http(10091), tls},
        {"SSL connect error", curl(CURLE_SSL_CONNECT_ERROR), tls},
        {"Policy requires SSL.", ftp(534, "Policy requires SSL."), tls},
        {"Chyba 10054 Connection reset by peer", http(10054),
         "Server ukončil spojení předčasně: zkuste zálohu zopakovat, případně zkontrolujte "
         "script na serveru."},
        {"Chyba 10040 Message too long", http(10040),
         "Odpověď scriptu je příliš dlouhá na název souboru: zkontrolujte adresu scriptu v "
         "Nastavení."},
        {"Chyba 0 ", TErrorKind::ScriptFailed,
         "Script nevrátil název souboru se zálohou: zkontrolujte adresu a heslo scriptu v "
         "Nastavení."},
        {"Access to this folder is refused.", ftp(550, "Access to this folder is refused."), ""},
        {"Too many users logged in.", ftp(530, "Too many users logged in."), ""},
        {"Zápis se nepovedl: No space left on device", TErrorKind::DiskFull, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Message);
        EXPECT_EQ(TErrorHint::For(c.Kind), c.Hint);
        EXPECT_EQ(TErrorHint::Explained(c.Message, c.Kind),
                  c.Hint.empty() ? c.Message : c.Message + " — " + c.Hint);
    }
}

}  // namespace
