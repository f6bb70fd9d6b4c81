#pragma once

#include <string>

// Every text that Murno shows a person, in Czech, in one place. Each area of the program has
// a namespace of its own; a stage names its texts from here instead of spelling them inline.
// Texts that carry a value are written as prefixes or as small functions next to their parts.
namespace Texts {

// ---------------------------------------------------------------------------------------
// Shared by every layer
namespace Common {}  // namespace Common

// ---------------------------------------------------------------------------------------
// Settings file, stored passwords, folders
namespace Settings {
// These keep the wording the settings code has always reported; tests and users know them.
inline std::string UnableToOpenFile(const std::string& path) {
    return "Unable to open file \"" + path + "\"";
}
inline std::string UnableToCreateFile(const std::string& path) {
    return "Unable to create file \"" + path + "\"";
}
inline constexpr const char* EmptyPassphrase = "Empty passphrase is not allowed in constructor";
inline constexpr const char* InvalidStreamOperation = "Invalid stream operation";
inline constexpr const char* StreamReadError = "Stream read error";
inline constexpr const char* MissingFtpAddress =
    "Zadejte, prosím, v nastavení správnou adresu FTP serveru";
inline constexpr const char* MissingFtpUserName =
    "Zadejte, prosím, v nastavení správného  uživatele pro FTP";
inline constexpr const char* MissingFtpPassword =
    "Zadejte, prosím, v nastavení heslo pro přístup k FTP serveru";
// The value itself is never repeated: it may be a password typed into the wrong place.
inline std::string ControlCharacters(const std::string& key) {
    return "Hodnota nastavení „" + key +
           "“ obsahuje řídicí znaky (tabulátor, konec řádku a podobně), které nastavení "
           "obsahovat nesmí.";
}
inline std::string NotAnInteger(const std::string& key, int least, int most) {
    return "Hodnota nastavení „" + key + "“ musí být celé číslo od " + std::to_string(least) +
           " do " + std::to_string(most) + ".";
}
inline std::string NotAChoice(const std::string& key, const std::string& choices) {
    return "Hodnota nastavení „" + key + "“ musí být jedna z: " + choices + ".";
}
inline std::string EmptyKeyFile(const std::string& path) {
    return "Soubor s klíčem hesel „" + path +
           "“ je prázdný. Smažte ho a zadejte hesla v nastavení znovu.";
}
}  // namespace Settings

// ---------------------------------------------------------------------------------------
// The backup run: dump request, FTP session and walk, packing
namespace Backup {}  // namespace Backup

// ---------------------------------------------------------------------------------------
// Packing the archive
namespace Packing {}  // namespace Packing

// ---------------------------------------------------------------------------------------
// Secure transport: TLS, SSH, trusted server identities
namespace Security {}  // namespace Security

// ---------------------------------------------------------------------------------------
// Main window and Preferences dialog
namespace Window {
inline constexpr const char* PreferencesErrorCaption = "Chyba ...";
inline constexpr const char* PickTargetDir = "Vyberte adresář do kterého se budou ukládat zálohy";
inline std::string DamagedStoredPassword(const std::string& key, const std::string& file,
                                         const std::string& reason) {
    return "Uložené heslo \"" + key + "\" v souboru " + file + " je poškozené (" + reason +
           "). Smažte ho ze souboru a zadejte heslo znovu.";
}
}  // namespace Window

// ---------------------------------------------------------------------------------------
// The run's record file and the retention of old archives (stages of the run, kept apart
// from the stages' own texts above)
namespace Backup {
inline std::string OldArchiveRemoved(const std::string& path) {
    return "Mažu starou zálohu " + path;
}
inline std::string OldArchiveNotRemoved(const std::string& path, const std::string& reason) {
    return "Starou zálohu " + path + " nelze smazat: " + reason;
}
inline std::string RunLogNotWritten(const std::string& path, const std::string& reason) {
    return "Záznam běhu nelze zapsat do souboru " + path + ": " + reason;
}
}  // namespace Backup

// ---------------------------------------------------------------------------------------
// The command-line tool
namespace Cli {
inline constexpr const char* SeeHelp = " Nápovědu vypíše murno-backup --help.";
inline constexpr const char* PasswordPrompt = "Heslo: ";
inline constexpr const char* PasswordSet = "nastaveno";
inline constexpr const char* PasswordNotSet = "nenastaveno";
// Not repeated back: a password typed here by mistake must not reach a log.
inline constexpr const char* SetExpectsAssignment = "Volba --set očekává KLÍČ=HODNOTA.";
inline constexpr const char* MissingPasswordLine = "Na standardním vstupu chybí řádek s heslem.";
inline std::string WrongArgumentCount(const std::string& option) {
    return "Nesprávný počet argumentů volby „" + option + "“.";
}
inline std::string UnknownOption(const std::string& option) {
    return "Neznámá volba „" + option + "“.";
}
inline std::string PasswordNeedsSetPassword(const std::string& key) {
    return "Heslo „" + key +
           "“ se nastavuje volbou --set-password, která ho čte ze standardního vstupu.";
}
inline std::string UnknownSetKey(const std::string& key, const std::string& settable) {
    return "Neznámý klíč nastavení „" + key + "“. Nastavit lze: " + settable + ".";
}
inline std::string UnknownPasswordKey(const std::string& key, const std::string& settable) {
    return "Neznámý klíč hesla „" + key + "“. Heslo lze nastavit pro: " + settable + ".";
}
inline std::string UnknownKey(const std::string& key) {
    return "Neznámý klíč nastavení „" + key + "“.";
}
// Log lines that report a failed run; from the first of them on, the run's lines go to
// standard error as well (the clean-up after a failure says what was left behind).
inline constexpr const char* FailureLineStarts[] = {"Kritická chyba: ",
                                                    "Záloha databáze se nepovedla!"};
// Single lines that warn of data missing from an archive that was still written.
inline constexpr const char* WarningLineStarts[] = {"Záloha není úplná: ", "Obsah složky "};
inline std::string RunLogAt(const std::string& path) {
    return "Záznam běhu: " + path;
}
inline constexpr const char* MissingConfigDir = "Volba --config očekává složku nastavení.";
inline std::string Help(const std::string& settable, const std::string& passwords) {
    return "Použití: murno-backup [--config SLOŽKA] [--quiet] [VOLBA]\n"
           "Záloha webu z webhostingu se stejným nastavením, jaké používá okno programu Murno.\n"
           "\n"
           "  (bez voleb)            provede jednu zálohu a průběh vypisuje na standardní výstup;\n"
           "                         chyby vypisuje také na standardní chybový výstup\n"
           "  --quiet                při úspěchu nevypíše nic, chyby jen na chybový výstup\n"
           "  --config SLOŽKA        nastavení (murno.ini, murno.key, known_hosts, důvěryhodné\n"
           "                         servery) čte a zapisuje ve SLOŽCE místo obvyklé složky\n"
           "  --set KLÍČ=HODNOTA     uloží jedno nastavení; KLÍČ je jeden z: " +
           settable +
           "\n"
           "  --set-password KLÍČ    uloží heslo přečtené z jednoho řádku standardního vstupu;\n"
           "                         KLÍČ je jeden z: " +
           passwords +
           "\n"
           "  --get KLÍČ             vypíše nastavení (u hesel jen, zda je nastaveno)\n"
           "  --help                 vypíše tuto nápovědu\n"
           "  --version              vypíše verzi programu\n"
           "\n"
           "Záznam každého běhu se ukládá do složky logs ve složce dat (posledních 100).\n"
           "\n"
           "Návratový kód: 0 archiv byl vytvořen, 1 zálohování selhalo, 2 chybné nastavení\n"
           "nebo volby, 3 jiná záloha právě probíhá, 4 archiv byl vytvořen, ale není úplný\n"
           "(některé složky se nepodařilo načíst). Přerušení signálem SIGHUP, SIGINT nebo\n"
           "SIGTERM záloha uklidí a skončí tímtéž signálem (shell hlásí 129, 130, 143);\n"
           "druhý signál ji ukončí okamžitě.\n"
           "Složky nastavení a záloh určují proměnné HOME a XDG_CONFIG_HOME.\n";
}
}  // namespace Cli

}  // namespace Texts
