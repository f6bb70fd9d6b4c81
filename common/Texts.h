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
// Why a run stopped when the person asked it to.
inline constexpr const char* RunCancelled = "Zálohování bylo přerušeno";
inline constexpr const char* StopTile = "Přerušit";
inline constexpr const char* QuestionCaption = "Otázka ...";
inline constexpr const char* StopQuestion = "Opravdu chcete přerušit probíhající zálohování?";
inline constexpr const char* CloseDuringRunQuestion =
    "Zálohování ještě běží. Chcete ho přerušit a ukončit program?";
inline constexpr const char* Stopping = "Přerušuji zálohování, uklízím po něm ...";
inline constexpr const char* OpenPreferencesQuestion = "Chcete teď otevřít Nastavení?";
inline constexpr const char* FirstStartHint =
    "Vítejte. Než spustíte první zálohu, klikněte na Nastavení a zadejte adresu FTP serveru, "
    "uživatele a heslo.";
inline constexpr const char* ReadyHint = "Zálohu spustíte klepnutím na Zálohovat.";
inline constexpr const char* Starting = "Zálohování začíná ...";
inline constexpr const char* Files = " souborů";
inline constexpr const char* Downloaded = "Staženo ";
inline constexpr const char* Packed = "Zabaleno do archivu ";
inline constexpr const char* Of = " z ";
inline constexpr const char* FoundSoFar = " dosud nalezených";
inline constexpr const char* TimeLeft = ", zbývá ";
inline constexpr const char* Succeeded = "Záloha je hotová";
inline constexpr const char* Failed = "Zálohování selhalo";
inline constexpr const char* Interrupted = "Zálohování bylo přerušeno";
inline constexpr const char* NoArchive = "Zálohování skončilo bez archivu (důvod je v záznamu)";
inline constexpr const char* SummaryArchive = ", archiv ";
inline constexpr const char* SummaryDuration = ", trvání ";
inline constexpr const char* OpenFolder = "Otevřít složku";
inline constexpr const char* ArchivePathTip = "Cesta k archivu; lze ji označit a zkopírovat";
inline constexpr const char* PlainHttpWarning =
    "Pozor: adresa začíná http://, heslo scriptu půjde sítí nešifrované. Použijte https://.";
inline constexpr const char* PreferencesErrorCaption = "Chyba ...";
inline constexpr const char* PickTargetDir = "Vyberte adresář do kterého se budou ukládat zálohy";
inline std::string DamagedStoredPassword(const std::string& key, const std::string& file,
                                         const std::string& reason) {
    return "Uložené heslo \"" + key + "\" v souboru " + file + " je poškozené (" + reason +
           "). Smažte ho ze souboru a zadejte heslo znovu.";
}
}  // namespace Window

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
inline std::string Help(const std::string& settable, const std::string& passwords) {
    return "Použití: murno-backup [VOLBA]\n"
           "Záloha webu z webhostingu se stejným nastavením, jaké používá okno programu Murno.\n"
           "\n"
           "  (bez voleb)            provede jednu zálohu a průběh vypisuje na standardní výstup\n"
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
           "Návratový kód: 0 archiv byl vytvořen, 1 zálohování selhalo, 2 chybné nastavení\n"
           "nebo volby, 3 jiná záloha právě probíhá.\n"
           "Složky nastavení a záloh určují proměnné HOME a XDG_CONFIG_HOME.\n";
}
}  // namespace Cli

}  // namespace Texts
