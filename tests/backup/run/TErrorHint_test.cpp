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
// explanation of its kind after " — ". A server's or a library's words that no explanation of
// their own fits get the general Czech next step; our own Czech sentences need none.
TEST(TErrorHintTest, ExplainsTheRawTransportTexts) {
    struct TCase {
        std::string Message;
        TErrorKind Kind;
        std::string Hint;   // the kind's explanation; empty: none
        std::string Shown;  // what follows " — " in the log; empty: nothing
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
    const std::string reset =
        "Server ukončil spojení předčasně: zkuste zálohu zopakovat, případně zkontrolujte "
        "script na serveru.";
    const std::string tooLong =
        "Odpověď scriptu je příliš dlouhá na název souboru: zkontrolujte adresu scriptu v "
        "Nastavení.";
    const std::string network =
        "Síť není dostupná: zkontrolujte připojení k internetu a adresu serveru v Nastavení.";
    const std::string resources =
        "Počítači došly prostředky pro další spojení: ukončete jiné programy a zkuste to znovu.";
    const std::string address =
        "Adresu nelze použít: zkontrolujte adresu serveru nebo scriptu v Nastavení.";
    const std::string notFound =
        "Na serveru chybí hledaný soubor nebo složka: zkontrolujte složky na FTP v Nastavení.";
    const std::string general =
        "Zálohu se nepodařilo dokončit: zkontrolujte Nastavení a připojení k internetu a zkuste "
        "zálohu zopakovat.";
    const auto curl = [](CURLcode code) { return TCurlErrorKind::Of(code); };
    const auto ftp = [](int code, const char* text) { return TFtpClientReply::Kind(code, text); };
    const auto http = [](int number) { return THttpClientError::Kind(number); };
    const std::vector<TCase> cases = {
        {"Authentication failed.", curl(CURLE_LOGIN_DENIED), login, login},
        {"Login incorrect.", ftp(530, "Login incorrect."), login, login},
        {"Authentication failure", curl(CURLE_LOGIN_DENIED), login, login},
        {"Couldn't connect to server", curl(CURLE_COULDNT_CONNECT), refused, refused},
        {"Failed to connect to 127.0.0.1 port 1 after 0 ms: Connection refused",
         curl(CURLE_COULDNT_CONNECT), refused, refused},
        {"Chyba: Connection refused", http(10061), refused, refused},
        {"Chyba 10061 Connection refused", http(10061), refused, refused},
        {"Couldn't resolve host name", curl(CURLE_COULDNT_RESOLVE_HOST), resolve, resolve},
        {"Chyba: Host not found", http(11001), resolve, resolve},
        {"Chyba 11001 Host not found", http(11001), resolve, resolve},
        {"Read timed out.", curl(CURLE_OPERATION_TIMEDOUT), timeout, timeout},
        {"Chyba: Connection timed out", http(10060), timeout, timeout},
        {"Chyba 10060 Connection timed out", http(10060), timeout, timeout},
        {"Failed to connect to 10.0.0.1 port 21 after 60000 ms: Timeout was reached",
         curl(CURLE_OPERATION_TIMEDOUT), timeout, timeout},
        {"Chyba: certificate verify failed", http(10091), tls, tls},
        {"Chyba 10091 certificate verify failed", http(10091), tls, tls},
        {"SSL connect error", curl(CURLE_SSL_CONNECT_ERROR), tls, tls},
        {"Policy requires SSL.", ftp(534, "Policy requires SSL."), tls, tls},
        {"Chyba: Connection reset by peer", http(10054), reset, reset},
        {"Chyba 10054 Connection reset by peer", http(10054), reset, reset},
        {"Chyba: Software caused connection abort", http(10053), reset, reset},
        {"transfer closed with 1000 bytes remaining to read", curl(CURLE_PARTIAL_FILE), reset,
         reset},
        {"Chyba: Message too long", http(10040), tooLong, tooLong},
        {"Chyba 10040 Message too long", http(10040), tooLong, tooLong},
        {"Chyba: Network is unreachable", http(10051), network, network},
        {"Chyba: No route to host", http(10065), network, network},
        {"Chyba: Too many open files", http(10024), resources, resources},
        {"Chyba: Invalid argument", http(10022), address, address},
        {"Chyba 0 ", TErrorKind::ScriptFailed,
         "Script nevrátil název souboru se zálohou: zkontrolujte adresu a heslo scriptu v "
         "Nastavení.",
         "Script nevrátil název souboru se zálohou: zkontrolujte adresu a heslo scriptu v "
         "Nastavení."},
        // A server's or a library's words whose kind has no explanation of its own get the
        // general one, in whatever language they came.
        {"Access to this folder is refused.", ftp(550, "Access to this folder is refused."),
         general, general},
        {"Too many users logged in.", ftp(530, "Too many users logged in."), general, general},
        {"QUOT command failed with 500", curl(CURLE_QUOTE_ERROR), general, general},
        {"Service not available, closing control connection.", ftp(421, "Service"), general,
         general},
        {"Command not understood.", ftp(500, "Command not understood."), general, general},
        {"Složku nelze načíst.", ftp(550, "Složku nelze načíst."), general, general},
        {"Remote file not found", curl(CURLE_REMOTE_FILE_NOT_FOUND), notFound, notFound},
        // Our own Czech sentences say it all, and so does a fault of the program.
        {"Zápis se nepovedl: No space left on device", TErrorKind::DiskFull, "", ""},
        {"Soubor nelze otevřít: Permission denied", TErrorKind::LocalPermission, "", ""},
        {"Soubor nelze zapsat.", TErrorKind::LocalFile, "", ""},
        {"Nastavení nelze použít.", TErrorKind::Settings, "", ""},
        {"Jiná záloha právě běží.", TErrorKind::Busy, "", ""},
        {"Zálohování bylo přerušeno", TErrorKind::Cancelled, "", ""},
        {"Server se prokázal jinak.", TErrorKind::Untrusted, "", ""},
        {"Out of memory", TErrorKind::Internal, "", ""},
        {"", TErrorKind::Internal, "", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Message);
        EXPECT_EQ(TErrorHint::For(c.Kind), c.Hint);
        EXPECT_EQ(TErrorHint::Explained(c.Message, c.Kind),
                  c.Shown.empty() ? c.Message : c.Message + " — " + c.Shown);
    }
}

// A caller that knows what was asked for (the folder of the web) gives its own hint where the
// kind would get only the general one or the one about a missing file; the explanations of
// the connection's kinds still win.
TEST(TErrorHintTest, TheCallersHintStandsInForTheGeneralOne) {
    const std::string folder = "Zkontrolujte adresář s webem na FTP v Nastavení.";
    EXPECT_EQ(TErrorHint::For(TErrorKind::ServerRefused, folder), folder);
    EXPECT_EQ(TErrorHint::For(TErrorKind::NotFound, folder), folder);
    EXPECT_EQ(TErrorHint::For(TErrorKind::Protocol, folder), folder);
    EXPECT_EQ(TErrorHint::For(TErrorKind::LoginRefused, folder),
              TErrorHint::For(TErrorKind::LoginRefused));
    EXPECT_EQ(TErrorHint::For(TErrorKind::LocalFile, folder), "");
}

}  // namespace
