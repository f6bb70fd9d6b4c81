#pragma once

#include <cstdint>
#include <string>
#include <vector>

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
// A stored password that the key beside the settings does not decode: the key is another's.
inline std::string KeyDoesNotFit(const std::string& key, const std::string& keyFile,
                                 const std::string& settingsFile) {
    return "Uložené heslo „" + key + "“ nelze rozšifrovat klíčem ze souboru „" + keyFile +
           "“: klíč nepatří k nastavení „" + settingsFile +
           "“. Vraťte na jeho místo klíč, se kterým bylo heslo uloženo, nebo heslo v nastavení "
           "zadejte znovu. Nic nebylo odesláno.";
}
}  // namespace Settings

// ---------------------------------------------------------------------------------------
// The backup run: dump request, FTP session and walk, packing
namespace Backup {

// The one-backup lock in the data folder
inline constexpr const char* cBackupRunning =
    "Jiná záloha právě probíhá. Počkejte, prosím, až skončí, a spusťte zálohování znovu.";
inline std::string LockNotCreated(const std::string& path, const std::string& reason) {
    return "Nelze vytvořit zámek zálohování \"" + path + "\": " + reason;
}
inline std::string LockNotTaken(const std::string& path, const std::string& reason) {
    return "Nelze zamknout zámek zálohování \"" + path + "\": " + reason;
}

// Dump request (the database dump on the host)
inline constexpr const char* cDumpNoScript =
    "Adresa scriptu pro vytvoření zálohy databáze nebyla zadána.";
inline constexpr const char* cDumpSkipped = "Databáze NEBUDE zálohována";
inline constexpr const char* cDumpWaiting = "Čekám na ukončení zálohy databáze (max. dvě minuty)";
inline constexpr const char* cDumpRefused = "Záloha databáze se nepovedla! Špatně zadané heslo?";
inline constexpr const char* cDumpFailed = "Záloha databáze se nepovedla!";
inline std::string DumpError(const std::string& description) {
    return "Chyba: " + description;
}
// The script's address answered with an error status; the page itself is never shown.
inline std::string ScriptStatus(long status, const std::string& reason) {
    return "Skript odpověděl " + std::to_string(status) + (reason.empty() ? "" : " " + reason);
}
inline std::string ScriptPageTitle(const std::string& title) {
    return title.empty() ? "" : " (stránka „" + title + "“)";
}
inline std::string ScriptAnsweredError(long status, const std::string& reason,
                                       const std::string& title) {
    const char* next = status >= 500
                           ? ": skript na serveru selhal, podívejte se do chybového záznamu "
                             "webhostingu a zkontrolujte adresu skriptu."
                           : ": zkontrolujte adresu skriptu.";
    return ScriptStatus(status, reason) + ScriptPageTitle(title) + next;
}
inline std::string ScriptAnsweredPage(const std::string& title) {
    return "Skript odpověděl webovou stránkou" + ScriptPageTitle(title) +
           " místo názvu souboru se zálohou.";
}

// Transport errors of the HTTP client, worded as Windows Sockets describes them.
inline constexpr const char* cHostNotFound = "Host not found";
inline constexpr const char* cConnectionRefused = "Connection refused";
inline constexpr const char* cConnectionTimedOut = "Connection timed out";
inline constexpr const char* cConnectionReset = "Connection reset by peer";
inline constexpr const char* cConnectionAborted = "Software caused connection abort";
inline constexpr const char* cNetworkDown = "Network is down";
inline constexpr const char* cNetworkUnreachable = "Network is unreachable";
inline constexpr const char* cHostDown = "Host is down";
inline constexpr const char* cNoRouteToHost = "No route to host";
inline constexpr const char* cAddressNotAvailable = "Cannot assign requested address";
inline constexpr const char* cPermissionDenied = "Permission denied";
inline constexpr const char* cTooManyOpenFiles = "Too many open files";
inline constexpr const char* cNoBufferSpace = "No buffer space available";
inline constexpr const char* cNetworkUnusable = "Network subsystem is unusable";
inline constexpr const char* cInvalidArgument = "Invalid argument";
// A script address that cannot be requested at all.
inline constexpr const char* cInvalidScriptAddress = "Neplatná adresa scriptu pro zálohu databáze.";

// FTP session
inline constexpr const char* cCurlInitFailed = "Knihovnu libcurl se nepodařilo inicializovat.";
inline constexpr const char* cOutOfMemory = "Nedostatek paměti.";
inline constexpr const char* cFileExists = "Destination file already exists.";
inline constexpr const char* cReadTimedOut = "Read timed out.";
inline constexpr const char* cNotConnected = "Spojení s FTP serverem není navázáno.";
inline constexpr const char* cWhatPath = "Cesta";
inline constexpr const char* cWhatFileName = "Název souboru";
// what: cWhatPath or cWhatFileName
inline std::string HasControlBytes(const std::string& what) {
    return what + " obsahuje řídicí znaky a nelze o ni požádat.";
}
inline std::string CannotCreateFile(const std::string& path, const std::string& reason) {
    return "Nelze vytvořit soubor " + path + ": " + reason;
}
inline std::string CannotWriteFile(const std::string& path, const std::string& reason) {
    return "Chyba zápisu do souboru " + path + ": " + reason;
}
inline constexpr char cWhatDownload[] = "Stažený soubor nelze zapsat do";
inline std::string WriteFailed(const std::string& reason) {
    return "Chyba zápisu do souboru: " + reason;
}
// A listing that grew past its bounds; the folder then counts as unreadable.
inline std::string ListingTooLong(size_t maxBytes, size_t maxEntries) {
    return "Výpis obsahu složky je příliš dlouhý (víc než " +
           std::to_string(maxBytes / (1024 * 1024)) + " MiB nebo " + std::to_string(maxEntries) +
           " položek).";
}
inline std::string DataStalled(long seconds) {
    return "Přenos dat se zastavil: ze serveru nepřišla " + std::to_string(seconds) +
           " s žádná data.";
}
inline std::string InvalidFtpPort(const std::string& port) {
    return "Neplatný port FTP serveru: " + port;
}
inline std::string InvalidFtpAddress(const std::string& address) {
    return "Neplatná adresa FTP serveru: " + address;
}

// The walk of the remote folder
inline constexpr const char* cConnectedTo = "Připojeno k ";  // + host as configured
inline constexpr const char* cFolderLine = "Adresář ";       // + remote folder path
inline constexpr const char* cFileLine = "Stahuji ";         // + remote file path
// A file that the previous archive holds unchanged: its entry is copied, not downloaded.
inline constexpr const char* cReusedLine = "Převzato z předchozí zálohy: ";  // + remote path
// After the walk of a run that took files from the previous archive.
inline std::string ReuseSummary(int64_t reusedFiles, int64_t reusedBytes, int64_t downloadedFiles,
                                int64_t downloadedBytes) {
    return "Převzato z předchozí zálohy " + std::to_string(reusedFiles) + " souborů (" +
           std::to_string(reusedBytes) + " B), staženo " + std::to_string(downloadedFiles) +
           " souborů (" + std::to_string(downloadedBytes) + " B).";
}
// A file that came with another length than its folder's listing gave: it changed on the
// host during the backup (the copy is what the server sent).
inline std::string SizeChanged(const std::string& file, int64_t listed, int64_t received) {
    return "Soubor se během zálohy změnil: " + file + " (výpis složky uváděl " +
           std::to_string(listed) + " B, staženo " + std::to_string(received) + " B).";
}
// The server refused an extra connection; the run goes on with `count` connections.
inline std::string PoolShrunk(int count) {
    return "Server nepřijal další spojení, stahuji po " + std::to_string(count) +
           (count == 1 ? " spojení." : " spojeních.");
}
// A transient fault; the operation is tried again as attempt `attempt` of `attempts`.
inline std::string Retrying(const std::string& reason, int attempt, int attempts) {
    return "Dočasná chyba (" + reason + "), zkouším znovu: pokus " + std::to_string(attempt) +
           " z " + std::to_string(attempts) + ".";
}
// A folder nested too deeply (or a loop of folders) ends the run.
inline std::string FolderTooDeep(const std::string& folder) {
    return "Složka " + folder +
           " je zanořena příliš hluboko (víc než 256 úrovní nebo 4096 bajtů cesty); "
           "může jít o smyčku odkazů na serveru.";
}
// A folder path holding a name longer than any file system takes ends the run; `folder` is
// shortened, `nameBytes` the length of its longest name.
inline std::string FolderPathTooLong(const std::string& folder, size_t nameBytes) {
    return "Cesta ke složce " + folder + " je příliš dlouhá: název v ní má " +
           std::to_string(nameBytes) + " bajtů, nejvýše lze 255.";
}
// A folder whose listing failed even after a second try on a fresh connection.
inline std::string FolderUnreadable(const std::string& folder, const std::string& reason) {
    return "Obsah složky " + folder + " se nepodařilo načíst: " + reason;
}
// A file the server refused to send (or one that cannot be asked for): left out of the
// archive, the walk goes on.
inline std::string FileLeftOut(const std::string& file, const std::string& reason) {
    return "Soubor " + file + " se nepodařilo stáhnout: " + reason;
}
// A symbolic link kept as a link in the archive: nothing is downloaded for it.
inline std::string LinkLine(const std::string& link, const std::string& target) {
    return "Odkaz " + link + " -> " + target;
}
// Entries of a folder that its two listings (MLSD and the long one) do not tell apart: each
// is named and left out instead of being guessed at.
inline constexpr const char* cLinkSplitUnknown =
    "Ve výpisu serveru nelze rozeznat, kde končí název odkazu a začíná jeho cíl.";
// A folder whose MLSD may leave links out and whose long listing failed or hid entries: what
// MLSD listed is archived, the folder counts as one left out.
inline std::string FolderMayLackLinks(const std::string& folder, const std::string& reason) {
    return "Ve složce " + folder +
           " mohou chybět odkazy, které server ve výpisu MLSD vynechává; úplný výpis složky "
           "(LIST -la) se nepodařilo načíst: " +
           reason;
}
inline constexpr const char* cLongListingHides =
    "server v něm neukázal všechny soubory a složky, které uvádí výpis MLSD.";
inline constexpr const char* cOnlyInLongListing =
    "Server ho ukazuje jen v jednom ze dvou výpisů složky, a to ne jako odkaz s cílem.";
// A listing the server cut short (Pure-FTPd's cap on entries): the folder is not archived
// as if it were whole.
inline std::string ListingTruncated(const std::string& serverReply) {
    return "server poslal jen část výpisu (" + serverReply + ").";
}
inline constexpr const char* cNameNotStorable = "Název nelze uložit do místní složky.";

// Exact names and resumed transfers
// what: cWhatPath or cWhatFileName; an FTP command line ends at CR or LF.
inline std::string LineBreakInName(const std::string& what) {
    return what + " obsahuje konec řádku (CR nebo LF), který nelze poslat v příkazu FTP.";
}
// Lines after a file's own line: a resumed transfer that did not go on with the same file.
inline std::string FileChangedRefetch(const std::string& file) {
    return "Soubor se během zálohy změnil: " + file + "; stahuji ho znovu od začátku.";
}
inline std::string RestIgnoredRefetch(const std::string& file) {
    return "Server nenavázal přenos souboru " + file +
           " tam, kde se přerušil; stahuji ho znovu od začátku.";
}
// Final line of a run that wrote the archive without some folders or files.
inline std::string BackupIncomplete(int unreadableFolders, int leftOutFiles = 0) {
    const auto counted = [](int count, const char* one, const char* few, const char* many) {
        return std::to_string(count) + (count == 1 ? one : count < 5 ? few : many);
    };
    std::string line = "Záloha není úplná: ";
    if (leftOutFiles > 0) {
        line +=
            counted(leftOutFiles, " soubor", " soubory", " souborů") + " se nepodařilo stáhnout";
        line += unreadableFolders > 0 ? ", " : ".";
    }
    if (unreadableFolders > 0) {
        line +=
            counted(unreadableFolders, " složku", " složky", " složek") + " se nepodařilo načíst.";
    }
    return line;
}

// The worker's own lines around its stages
inline constexpr const char* cCriticalError = "Kritická chyba: ";
// A fault of the program itself, not of the server or the settings; recordPath: empty when
// the run has no record.
inline constexpr const char* cInternalError = "Vnitřní chyba programu: ";
inline std::string InternalError(const std::string& what, const std::string& recordPath) {
    std::string text = cInternalError + what;
    if (text.back() != '.') {
        text += '.';
    }
    return recordPath.empty() ? text
                              : text + " Podrobnosti jsou v záznamu běhu " + recordPath + ".";
}
inline constexpr const char* cBackupStarts = "Zálohování začíná ...";
inline constexpr const char* cFilesDownloaded = "Soubory staženy";
inline constexpr const char* cRemovingDump = "Mažu zálohy DB z FTP";
inline constexpr const char* cCreatingTmpDir =
    "Vytvářím dočasný adresář pro uložení stahovaných souborů";
inline std::string ThreadNotStarted(const std::string& reason) {
    return "Nelze spustit vlákno zálohování: " + reason;
}

// Interruption and clean-up of a run
inline constexpr const char* cInterrupted = "Zálohování bylo přerušeno";
inline std::string ConnectingTo(const std::string& host) {
    return "Připojuji se k " + host + " ...";
}
// The dump request's reply went past its limit or the exchange past its overall time.
inline constexpr const char* cMessageTooLong = "Message too long";
inline std::string DumpNotInFolder(const std::string& name, const std::string& folder) {
    return "Záloha databáze " + name + " nebyla ve složce " + folder + " na FTP nalezena.";
}
inline std::string DumpRemovedAfterFailure(const std::string& name, const std::string& folder) {
    return "Záloha databáze " + name + " byla smazána z FTP (složka " + folder + ").";
}
inline std::string DumpLeftOnHost(const std::string& name, const std::string& folder,
                                  const std::string& reason) {
    return "Upozornění: záloha databáze " + name + " zůstala na FTP ve složce " + folder + " (" +
           reason + "); smažte ji prosím ručně.";
}
// The dump script was asked but the run ended before its reply.
inline std::string DumpMayBeLeft(const std::string& folder, const std::string& reason) {
    return "Upozornění: na FTP ve složce " + folder + " mohla zůstat záloha databáze (" + reason +
           "); zkontrolujte ji prosím a případnou zálohu smažte ručně.";
}
inline constexpr const char* cDumpNotAnswered =
    "skript neodpověděl a zálohu podle jména nelze najít";
inline constexpr const char* cDumpMayBeLeftSomewhere =
    "Upozornění: skript neodpověděl a v Nastavení není zadán adresář zálohy databáze; na serveru "
    "v adresáři, kam skript zálohy ukládá, mohla zůstat záloha databáze.";
inline constexpr const char* cCleanupTimedOut = "úklid na FTP nestihl skončit do 15 s";
// Czech explanations added to the raw transport texts; " — " joins them to a message.
inline constexpr const char* cHintSeparator = " — ";
inline constexpr const char* cHintLogin =
    "FTP server odmítl přihlášení: zkontrolujte heslo FTP v Nastavení a také jméno uživatele "
    "FTP.";
inline constexpr const char* cHintRefused =
    "Server odmítl spojení: zkontrolujte adresu a port serveru v Nastavení a zda server běží.";
inline constexpr const char* cHintResolve =
    "Název serveru se nepodařilo najít: zkontrolujte adresu serveru v Nastavení a připojení k "
    "internetu.";
inline constexpr const char* cHintTimeout =
    "Server neodpověděl včas: zkontrolujte adresu serveru v Nastavení, připojení k internetu a "
    "firewall.";
inline constexpr const char* cHintTls =
    "Zabezpečené spojení se nepodařilo navázat: zkontrolujte adresu serveru v Nastavení a jeho "
    "certifikát.";
inline constexpr const char* cHintReset =
    "Server ukončil spojení předčasně: zkuste zálohu zopakovat, případně zkontrolujte script na "
    "serveru.";
inline constexpr const char* cHintScriptRefused =
    "Script nevrátil název souboru se zálohou: zkontrolujte adresu a heslo scriptu v Nastavení.";
inline constexpr const char* cHintNetwork =
    "Síť není dostupná: zkontrolujte připojení k internetu a adresu serveru v Nastavení.";
inline constexpr const char* cHintLocalResources =
    "Počítači došly prostředky pro další spojení: ukončete jiné programy a zkuste to znovu.";
inline constexpr const char* cHintAddress =
    "Adresu nelze použít: zkontrolujte adresu serveru nebo scriptu v Nastavení.";
inline constexpr const char* cHintNotFound =
    "Na serveru chybí hledaný soubor nebo složka: zkontrolujte složky na FTP v Nastavení.";
// For a failure whose text comes from a server or a library and no explanation above fits.
inline constexpr const char* cHintGeneral =
    "Zálohu se nepodařilo dokončit: zkontrolujte Nastavení a připojení k internetu a zkuste "
    "zálohu zopakovat.";
inline constexpr const char* cHintTooLong =
    "Odpověď scriptu je příliš dlouhá na název souboru: zkontrolujte adresu scriptu v Nastavení.";

}  // namespace Backup

// ---------------------------------------------------------------------------------------
// The local disk: a file or folder the system refused, in the system's reason
namespace Local {
// Rounded up: a need of a few bytes is still a need.
inline std::string MiBUp(int64_t bytes) {
    return std::to_string((bytes + 1024 * 1024 - 1) / (1024 * 1024)) + " MiB";
}
// Rounded down: a few bytes of room are no room.
inline std::string MiBDown(int64_t bytes) {
    return std::to_string(bytes / (1024 * 1024)) + " MiB";
}
// needed, free: bytes; < 0 when unknown.
inline std::string DiskFull(const std::string& folder, int64_t needed, int64_t free) {
    std::string text = "Na disku se složkou " + folder + " došlo místo.";
    if (needed > 0) {
        text += " Záloha potřebuje ještě " + MiBUp(needed) + ".";
    }
    if (free >= 0) {
        text += " Volné místo: " + MiBDown(free) + ".";
    }
    return text;
}
// Found while the walk lists, before the files come.
inline std::string NoRoomForDownload(const std::string& folder, int64_t needed, int64_t free) {
    return "Na disku se složkou " + folder + " nebude dost místa: soubory na serveru mají už " +
           MiBUp(needed) + ", volné místo je " + MiBDown(free) + ". Uvolněte na disku místo.";
}
inline std::string MayNotFitArchive(const std::string& folder, int64_t needed, int64_t free) {
    return "Upozornění: na disku se složkou " + folder +
           " nemusí zbýt místo pro archiv: "
           "stažené soubory a archiv mohou potřebovat až " +
           MiBUp(needed) + ", volné místo je " + MiBDown(free) + ".";
}
inline constexpr char cNoSpace[] = "na disku není místo";
inline constexpr char cQuota[] = "překročena disková kvóta";
inline constexpr char cTooBig[] = "soubor přesáhl největší dovolenou velikost";
inline constexpr char cDenied[] = "přístup odepřen";
inline constexpr char cReadOnly[] = "disk je jen pro čtení";
inline constexpr char cMissing[] = "soubor nebo složka neexistuje";
inline constexpr char cNotAFolder[] = "část cesty není složka";
inline constexpr char cIsAFolder[] = "na místě souboru je složka";
inline constexpr char cExists[] = "soubor už existuje";
inline constexpr char cNameTooLong[] = "název je příliš dlouhý";
inline constexpr char cIo[] = "chyba čtení nebo zápisu na disku";
inline constexpr char cTooManyOpen[] = "příliš mnoho otevřených souborů";
inline constexpr char cLinkLoop[] = "příliš mnoho symbolických odkazů v cestě";
inline constexpr char cInvalid[] = "neplatný název nebo hodnota";
inline std::string OtherError(int error, const std::string& system) {
    return "systémová chyba " + std::to_string(error) + " (" + system + ")";
}
// The archive folder, checked before the dump is requested.
inline std::string TargetInsideTmp(const std::string& folder, const std::string& tmp) {
    return "Složku pro zálohy " + folder + " nelze použít: leží v dočasné složce " + tmp +
           ", kterou Murno po každé záloze maže. Zvolte v nastavení jinou složku pro zálohy.";
}
inline constexpr char cTargetNotWritable[] = "Do složky pro zálohy nelze zapisovat:";
inline std::string UserNotInFileName(const std::string& user) {
    return "Uživatele FTP „" + user +
           "“ nelze použít v názvu archivu (obsahuje znak \\ / : * ? \" < > | nebo je prázdný). "
           "Archiv se jmenuje podle uživatele: opravte ho v nastavení.";
}
inline std::string StaleTemporaryRemoved(const std::string& path) {
    return "Mažu nedokončený archiv přerušené zálohy " + path;
}
inline std::string StaleTemporaryNotRemoved(const std::string& path, const std::string& reason) {
    return "Nedokončený archiv přerušené zálohy " + path + " nelze smazat: " + reason;
}
}  // namespace Local

// ---------------------------------------------------------------------------------------
// Packing the archive
namespace Packing {

// Log lines of the packing step, in the order they are posted.
inline constexpr char cStart[] = "Komprimuji soubory ...";
inline constexpr char cComposing[] = "Vytvářím ZIP archiv (to může nějakou dobu trvat) ...";
inline constexpr char cPackedInto[] = "Data byla zkomprimována do \r\n";  // then the path
inline constexpr char cFinished[] = "Záloha dat byla dokončena";

// Failures. The first five keep the wording a backup run has always shown.
inline constexpr char cUnableToCreate[] = "Unable to create file";
inline std::string UnableToCreate(const std::string& archivePath) {
    return std::string(cUnableToCreate) + " \"" + archivePath + "\"";
}
inline std::string DoesNotExist(const std::string& name) {
    return "File \"" + name + "\" does not exist.";
}
inline std::string UnableToOpen(const std::string& name) {
    return "Unable to open file \"" + name + "\"";
}
inline constexpr char cWriteError[] = "Stream write error";
inline constexpr char cReadError[] = "Stream read error";
inline std::string ChangedWhilePacked(const std::string& name) {
    return "Soubor \"" + name + "\" se během komprimace změnil";
}
// zlib refused a call: the call, its return code and zlib's own words where it has some.
inline std::string ZlibFailed(const std::string& call, int code, const std::string& detail) {
    return "Chyba komprimace (zlib " + call + " vrátil " + std::to_string(code) +
           (detail.empty() ? std::string() : ": " + detail) + ")";
}
// The archive read back after writing differs from what was written.
inline std::string ReadBackFailed(const std::string& archivePath, const std::string& reason) {
    return "Archiv \"" + archivePath + "\" neprošel kontrolou po zápisu: " + reason;
}
// Why a read-back failed.
inline constexpr char cNoEndRecord[] = "chybí záznam konce archivu";
inline constexpr char cDirectoryDiffers[] = "ústřední adresář nesouhlasí se zapsanými položkami";
inline std::string LocalHeaderDiffers(const std::string& entry) {
    return "místní hlavička položky \"" + entry + "\" nesouhlasí s ústředním adresářem";
}
inline std::string DataBroken(const std::string& entry) {
    return "data položky \"" + entry + "\" nelze rozbalit";
}
inline std::string DataDiffers(const std::string& entry) {
    return "rozbalená položka \"" + entry + "\" nemá zapsanou délku nebo CRC-32";
}
inline constexpr char cCancelled[] = "Komprimace byla přerušena";

}  // namespace Packing

// ---------------------------------------------------------------------------------------
// Secure transport: TLS, SSH, trusted server identities
namespace Security {
inline std::string UnknownProtocol(const std::string& name) {
    return "Neznámý protokol FTP \"" + name + "\" (lze zvolit auto, ftp, ftps nebo sftp).";
}
inline constexpr const char* NoCertificate = "Server nepředložil čitelný certifikát.";
inline constexpr const char* NoHostKey = "Server nepředložil čitelný klíč SSH.";
inline constexpr const char* BadHost =
    "Adresa serveru obsahuje znaky, které název serveru mít nemůže.";
inline constexpr const char* BadFingerprint =
    "Otisk klíče musí mít tvar SHA256: a 43 znaků Base64.";
inline std::string TrustNotSaved(const std::string& path) {
    return "Důvěru k serveru se nepodařilo uložit do souboru " + path + ".";
}

// A server that proves nothing yet, and one whose key differs from the trusted one.
inline std::string UntrustedServer(const std::string& server, const std::string& fingerprint) {
    return "Server " + server + " se prokazuje klíčem, kterému zatím nedůvěřujete (otisk " +
           fingerprint + ").";
}
inline std::string ChangedKey(const std::string& server, const std::string& fingerprint,
                              const std::string& trusted) {
    return "VAROVÁNÍ: Server " + server +
           " předložil jiný klíč, než kterému jste dříve důvěřovali (nyní " + fingerprint +
           ", dříve " + trusted +
           "). Může jít o podvržený server, proto spojení bylo odmítnuto a heslo nebylo "
           "odesláno.";
}
// A host key that known_hosts marks "@revoked": refused, never offered for trust.
inline std::string RevokedHostKey(const std::string& server, const std::string& fingerprint) {
    return "Server " + server + " předložil klíč " + fingerprint +
           ", který je v souboru known_hosts označen jako zneplatněný (@revoked), proto bylo "
           "spojení odmítnuto a heslo nebylo odesláno. Obraťte se na správce hostingu.";
}
// A data connection that shows another certificate than the trusted control connection.
// fingerprint, subject, certificateSha256: the data connection's (empty when unread).
inline std::string DataCertificateDiffers(const std::string& server, const std::string& trusted,
                                          const std::string& fingerprint,
                                          const std::string& subject,
                                          const std::string& certificateSha256) {
    return "Datové spojení serveru " + server +
           " předložilo jiný certifikát než řídicí spojení, kterému důvěřujete (otisk " + trusted +
           "), proto byl přenos odmítnut" +
           (fingerprint.empty()
                ? ""
                : ". Datové spojení: otisk klíče " + fingerprint + ", certifikát pro " + subject +
                      ", otisk certifikátu (SHA-256) " + certificateSha256) +
           ". Může jít o zařízení, které spojení zachytává, nebo o chybné nastavení serveru: "
           "obraťte se na správce hostingu.";
}
inline constexpr const char* TlsRefused =
    "Server odmítl šifrované spojení (AUTH TLS), které nastavení vyžaduje.";
inline constexpr const char* PlainText =
    "Upozornění: server nenabízí šifrování, heslo FTP i soubory se přenášejí nešifrovaně.";

// What a person reads before trusting a server.
inline constexpr const char* ServerLabel = "Server: ";
inline constexpr const char* SubjectLabel = "Certifikát pro: ";
inline constexpr const char* IssuerLabel = "Vydal: ";
inline constexpr const char* ValidityLabel = "Platnost: ";
inline constexpr const char* ValidityTo = " až ";
inline constexpr const char* KeyTypeLabel = "Typ klíče: ";
inline constexpr const char* FingerprintLabel = "Otisk klíče: ";
// The certificate's own digest, in the form hostings and other FTP programs publish.
inline constexpr const char* CertificateSha256Label = "Otisk certifikátu (SHA-256): ";
inline constexpr const char* SelfSigned =
    "Certifikát je podepsaný sám sebou (self-signed): jeho pravost nepotvrzuje žádná "
    "certifikační autorita, porovnejte proto otisk s tím, který zveřejňuje váš hosting.";

// Trusting a server: the window's question and the command line's.
inline constexpr const char* TrustCaption = "Důvěryhodnost serveru ...";
inline constexpr const char* TrustQuestion =
    "Důvěřovat tomuto serveru natrvalo? Příští zálohy pak přijmou právě tento klíč.";
inline constexpr const char* ChangedKeyCaption = "Varování ...";
inline constexpr const char* TrustStoredRunAgain =
    "Důvěra k serveru byla uložena. Spustit zálohu znovu?";
inline constexpr const char* TrustPrompt = "Důvěřovat tomuto serveru natrvalo? (ano/ne): ";
inline constexpr const char* TrustStored = "Důvěra k serveru byla uložena.";
inline constexpr const char* TrustNotStored = "Nic nebylo uloženo.";
inline constexpr const char* AlreadyTrusted = "Tomuto serveru už důvěřujete.";
inline constexpr const char* NothingToTrust =
    "Protokol ftp nešifruje a server se ničím neprokazuje, není čemu důvěřovat.";
inline std::string FingerprintDiffers(const std::string& presented, const std::string& given) {
    return "Server předložil otisk " + presented + ", ne zadaný " + given + ".";
}
// How an unattended run that met an untrusted server tells the user what to do.
inline std::string TrustCommandHint(const std::string& command) {
    return "Identitu serveru zobrazí a důvěru uloží příkaz: " + command;
}
}  // namespace Security

// ---------------------------------------------------------------------------------------
// Putting a backup back: the database loaded by the dump script on the host
namespace Restore {
inline constexpr const char* cOlderScript = "skript na serveru je starší verze, nahrajte novou";
inline constexpr const char* cScriptPasswordRefused =
    "Skript na serveru odmítl heslo: zkontrolujte heslo skriptu v Nastavení.";
inline constexpr const char* cScriptNameRefused =
    "Skript na serveru odmítl načíst soubor tohoto jména.";
inline constexpr const char* cUploadedDumpMissing =
    "Nahraná záloha databáze ve složce zálohy databáze na serveru chybí.";
inline constexpr const char* cScriptFailed =
    "Skript na serveru selhal; důvod je v protokolu chyb PHP na serveru.";
inline constexpr const char* cScriptReplyUnusable = "Odpovědi skriptu na serveru nerozumím.";
inline std::string StatementFailed(long long offset, long long code) {
    return "Databáze odmítla příkaz zálohy za bajtem " + std::to_string(offset) + " (chyba " +
           std::to_string(code) + ").";
}
inline std::string LoadingDatabase(long long mib, long long mibTotal) {
    return "Načítám databázi: " + std::to_string(mib) + " z " + std::to_string(mibTotal) + " MiB";
}
inline std::string LoadGoesOn(long long mib, long long mibTotal) {
    return "Databáze je z dřívějška načtena z " + std::to_string(mib) + " z " +
           std::to_string(mibTotal) + " MiB, pokračuji od tohoto místa.";
}
inline constexpr const char* cDatabaseLoaded = "Databáze je načtena.";

// Putting an archive back onto the host: uploads, the plan, the run.
inline constexpr const char* cTimesNotKept =
    "Server neumí nastavit čas souboru: nahrané soubory ponesou čas nahrání.";
inline std::string Uploading(const std::string& name) {
    return "Nahrávám " + name;
}
inline std::string FewerConnections(int count) {
    return "Server nepřijímá další spojení, nahrávám po " + std::to_string(count) + ".";
}
inline std::string UploadLeftOut(const std::string& name, const std::string& reason) {
    return "Vynechávám soubor " + name + ", server ho odmítl: " + reason;
}
inline std::string UploadFailed(const std::string& name, const std::string& reason) {
    return "Nahrání souboru " + name + " selhalo: " + reason;
}
inline std::string ArchiveEntryBroken(const std::string& name) {
    return "Soubor " + name + " je v archivu poškozený.";
}
inline std::string ArchiveUnreadable(const std::string& path) {
    return "Archiv " + path + " nelze přečíst jako zálohu Murna.";
}
inline constexpr const char* cNoArchiveYet = "Tento profil zatím nemá žádný archiv.";
inline constexpr const char* cNoDumpInArchive =
    "Archiv neobsahuje zálohu databáze, databázi nelze obnovit.";
inline constexpr const char* cNoScript =
    "Není nastaven skript pro zálohu databáze, databázi nelze obnovit.";
inline constexpr const char* cRestoreStarts = "Obnova začíná";
inline std::string RestoringFrom(const std::string& archive) {
    return "Obnovuji z archivu " + archive;
}
inline std::string ListingHost(const std::string& folder) {
    return "Zjišťuji, co je na serveru ve složce " + folder;
}
inline constexpr const char* cPlanHeading = "Plán obnovy:";
inline std::string PlanNew(size_t count) {
    return "  nahrát nové soubory: " + std::to_string(count);
}
inline std::string PlanDifferent(size_t count) {
    return "  nahrát změněné soubory: " + std::to_string(count);
}
inline std::string PlanIdentical(size_t count) {
    return "  shodné soubory (přeskočit): " + std::to_string(count);
}
inline std::string PlanOnlyOnHost(size_t count) {
    return "  soubory jen na serveru (zůstanou, nic se nemaže): " + std::to_string(count);
}
inline std::string PlanDatabase(bool load) {
    return std::string("  načíst databázi: ") + (load ? "ano" : "ne");
}
inline constexpr const char* cPlanNewItem = "    nový: ";
inline constexpr const char* cPlanDifferentItem = "    změněný: ";
inline constexpr const char* cPlanOnlyOnHostItem = "    jen na serveru: ";
inline constexpr const char* cSavingDatabase = "Ukládám současnou databázi, aby šla obnova vrátit";
inline std::string DatabaseSaved(const std::string& path) {
    return "Současná databáze je uložena do " + path;
}
inline constexpr const char* cEarlierLoadGoesOn =
    "Načítání databáze z dřívějška pokračuje; současná databáze byla uložena už tehdy.";
inline constexpr const char* cUploadingDump = "Nahrávám zálohu databáze";
inline std::string RestoreDone(size_t files, std::uint64_t bytes) {
    return "Obnova je hotová: nahráno " + std::to_string(files) + " souborů (" +
           std::to_string(bytes) + " B).";
}
inline constexpr const char* cRestoreFailed = "Obnova selhala: ";
inline constexpr const char* cRestoreInterrupted = "Obnova byla přerušena";
inline constexpr const char* cConfirm = "Opravdu obnovit? Napište \"ano\": ";
inline constexpr const char* cNotConfirmed = "Obnova nebyla potvrzena, nic se nezměnilo.";
inline constexpr const char* cConfirmNeedsTerminal =
    "Obnovu je třeba potvrdit: spusťte ji v terminálu, nebo přidejte --yes.";
inline constexpr const char* cFilesAndDatabaseOnly =
    "Volby --files-only a --database-only se vylučují.";
inline std::string UnknownRestoreOption(const std::string& option) {
    return "Neznámá volba obnovy: " + option;
}
inline constexpr const char* cMissingRestoreArchive =
    "Volba --restore potřebuje archiv (cestu, nebo latest).";
inline constexpr const char* cMissingToFolder = "Volba --to potřebuje složku na serveru.";
}  // namespace Restore

// ---------------------------------------------------------------------------------------
// Main window and Preferences dialog
namespace Window {
inline constexpr const char* cSpeedPrefix = "Stahování          ";  // ten blanks before the speed
inline constexpr const char* cAuthor = "© Murno tým";
inline constexpr const char* cCaptionWarning = "Upozornění ...";
inline constexpr const char* cBackupTile = "Zálohovat";
inline constexpr const char* cNoPreferencesWhileRunning =
    "Zálohování běží, není možné měnit nastavení v průběhu zálohování";
inline constexpr const char* cReallyQuitWhileRunning =
    "Stále běží zálohování, opravdu chcete ukončit program?";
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
inline constexpr const char* Uploaded = "Nahráno na server ";
inline constexpr const char* Of = " z ";
inline constexpr const char* FoundSoFar = " dosud nalezených";
inline constexpr const char* TimeLeft = ", zbývá ";
inline constexpr const char* Succeeded = "Záloha je hotová";
inline constexpr const char* Failed = "Zálohování selhalo";
inline constexpr const char* Interrupted = "Zálohování bylo přerušeno";
inline constexpr const char* NoArchive = "Zálohování skončilo bez archivu (důvod je v záznamu)";
inline constexpr const char* Partial = "Záloha není úplná (co chybí, je v záznamu)";
inline constexpr const char* SummaryArchive = ", archiv ";
// Files copied from the previous archive, beside those downloaded.
inline constexpr const char* Reused = ", převzato z předchozí zálohy ";
inline constexpr const char* SummaryDuration = ", trvání ";
inline constexpr const char* OpenFolder = "Otevřít složku";
inline constexpr const char* ArchivePathTip = "Cesta k archivu; lze ji označit a zkopírovat";
inline constexpr const char* PlainHttpWarning =
    "Pozor: adresa začíná http://, heslo scriptu půjde sítí nešifrované. Použijte https://.";
inline constexpr const char* ErrorCaption = "Chyba ...";
inline constexpr const char* TestConnection = "Test spojení";
inline constexpr const char* TestingConnection = "Zkouším ...";
inline constexpr const char* PickTargetDir = "Vyberte adresář do kterého se budou ukládat zálohy";
inline std::string DamagedStoredPassword(const std::string& key, const std::string& file,
                                         const std::string& reason) {
    return "Uložené heslo \"" + key + "\" v souboru " + file + " je poškozené (" + reason +
           "). Smažte ho ze souboru a zadejte heslo znovu.";
}
}  // namespace Window

// ---------------------------------------------------------------------------------------
// The window: the settings beyond the connection, a retry in the status line, the archive's
// folder without a file manager, a server whose key has changed
namespace Window {
inline constexpr const char* KeepArchivesLabel = "Uchovávat záloh (0 = všechny)";
inline constexpr const char* FtpConnectionsLabel = "Spojení k serveru";
inline constexpr const char* RetriesLabel = "Opakování po chybě";
// A failed operation waits `seconds` before attempt `attempt` of `attempts`.
inline std::string RetryStatus(long long seconds, int attempt, int attempts) {
    return "zkouším znovu za " + std::to_string(seconds) + " s, pokus " + std::to_string(attempt) +
           " z " + std::to_string(attempts);
}
inline constexpr const char* FolderCaption = "Složka se zálohou";
inline constexpr const char* NoFileManager =
    "Správce souborů se nepodařilo otevřít. Zálohy jsou ve složce (cestu lze označit a "
    "zkopírovat):";
inline constexpr const char* RecordCaption = "Záznam běhu";
inline constexpr const char* NoFileViewer =
    "Záznam se nepodařilo otevřít. Je v souboru (cestu lze označit a zkopírovat):";
}  // namespace Window
namespace Security {
inline constexpr const char* ChangedKeyQuestion =
    "Důvěřovat přesto novému klíči? Odpovězte Ano, jen když víte, že správce serveru klíč "
    "vyměnil a nový otisk jste si u něj ověřili.";
}  // namespace Security

// ---------------------------------------------------------------------------------------
// The connection check of Preferences: one line per check, the raw reason explained
namespace Backup {
inline std::string CheckLoginOk(const std::string& address) {
    return "Přihlášení k FTP serveru " + address + ": v pořádku";
}
inline std::string CheckLoginFailed(const std::string& address, const std::string& reason) {
    return "Přihlášení k FTP serveru " + address + " se nezdařilo: " + reason;
}
inline std::string CheckFolderOk(const std::string& folder, size_t entries) {
    return "Adresář s webem " + folder + ": v pořádku (položek: " + std::to_string(entries) + ")";
}
inline std::string CheckFolderFailed(const std::string& folder, const std::string& reason) {
    return "Adresář s webem " + folder + " nelze otevřít: " + reason;
}
inline constexpr const char* cCheckFolderHint = "Zkontrolujte adresář s webem na FTP v Nastavení.";
inline std::string CheckFolderSkipped(const std::string& folder) {
    return "Adresář s webem " + folder + ": nelze ověřit bez přihlášení";
}
inline std::string CheckScriptOk(const std::string& url) {
    return "Script " + url + " odpovídá (záloha databáze se při zkoušce nespouští)";
}
inline std::string CheckScriptFailed(const std::string& url, const std::string& reason) {
    return "Script " + url + " neodpovídá: " + reason;
}
inline std::string CheckScriptAnsweredError(const std::string& url, const std::string& reason) {
    return "Script " + url + ": " + reason;
}
inline constexpr const char* cCheckNoScript =
    "Adresa scriptu není zadaná: databáze se zálohovat nebude";
}  // namespace Backup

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
// The end of a run: what it left on the host and what its archive lacks
namespace Backup {
inline std::string EndDumpLeft(const std::string& name, const std::string& folder) {
    return "Na FTP zůstala záloha databáze " + name + " ve složce " + folder +
           ": smažte ji prosím ručně.";
}
inline std::string EndDumpMayBeLeft(const std::string& folder) {
    return "Na FTP ve složce " + folder +
           " mohla zůstat záloha databáze: zkontrolujte ji prosím a případně ji smažte ručně.";
}
inline constexpr const char* cEndDumpMayBeLeftSomewhere =
    "Na serveru mohla zůstat záloha databáze ve složce, kam ji skript ukládá (v Nastavení není "
    "zadán adresář zálohy databáze): zkontrolujte ji prosím.";
// named: the first few paths of all count.
inline std::string EndLeftOut(const std::vector<std::string>& named, int count) {
    std::string line = "V archivu chybí " + std::to_string(count) +
                       (count == 1  ? " položka"
                        : count < 5 ? " položky"
                                    : " položek") +
                       ": ";
    for (size_t i = 0; i < named.size(); ++i) {
        line += (i == 0 ? "" : ", ") + named[i];
    }
    return line + (static_cast<size_t>(count) > named.size() ? " a další" : "") +
           " (všechny jmenuje log).";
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
inline constexpr const char* FailureLineStarts[] = {
    "Kritická chyba: ",   Backup::cInternalError,  Backup::cDumpFailed,
    Backup::cInterrupted, Restore::cRestoreFailed, Restore::cRestoreInterrupted};
// Single lines that warn: data missing from an archive that was still written, a dump left
// on the host.
inline constexpr const char* WarningLineStarts[] = {
    "Záloha není úplná: ",      "Obsah složky ",
    "Vynechávám soubor ",       "Upozornění: ",
    "Záznam běhu nelze zapsat", "Nedokončený archiv přerušené"};
inline std::string RunLogAt(const std::string& path) {
    return "Záznam běhu: " + path;
}
// The last line of a run whose record could not be written whole.
inline std::string RunLogMissing(const std::string& failure) {
    return "Záznam běhu chybí nebo není úplný. " + failure;
}
inline constexpr const char* MissingConfigDir = "Volba --config očekává složku nastavení.";
// The status line a terminal shows while the archive is packed.
inline std::string PackingProgress(int64_t files, int64_t filesTotal, int64_t mib,
                                   int64_t mibTotal) {
    return "Komprimuji: " + std::to_string(files) + " z " + std::to_string(filesTotal) +
           " souborů, " + std::to_string(mib) + " z " + std::to_string(mibTotal) + " MiB";
}
inline std::string Help(const std::string& settable, const std::string& passwords) {
    return "Použití: murno-backup [--config SLOŽKA] [--site NÁZEV] [--quiet] [--full] [VOLBA]\n"
           "Záloha webu z webhostingu se stejným nastavením, jaké používá okno programu Murno.\n"
           "\n"
           "  (bez voleb)            provede jednu zálohu a průběh vypisuje na standardní výstup;\n"
           "                         chyby vypisuje také na standardní chybový výstup\n"
           "  --quiet                při úspěchu nevypíše nic, chyby jen na chybový výstup\n"
           "  --full                 stáhne všechny soubory, i ty, které předchozí záloha\n"
           "                         obsahuje beze změny\n"
           "  --config SLOŽKA        nastavení (murno.ini, murno.key, known_hosts, důvěryhodné\n"
           "                         servery) čte a zapisuje ve SLOŽCE místo obvyklé složky\n"
           "  --site NÁZEV           totéž pro web ze seznamu webů v okně programu (seznam je\n"
           "                         v obvyklé složce nastavení, nebo ve složce --config)\n"
           "  --all                  zálohuje postupně všechny weby ze seznamu; návratový kód\n"
           "                         je ten nejhorší z nich\n"
           "  --set KLÍČ=HODNOTA     uloží jedno nastavení; KLÍČ je jeden z: " +
           settable +
           "\n"
           "  --set-password KLÍČ    uloží heslo přečtené z jednoho řádku standardního vstupu;\n"
           "                         KLÍČ je jeden z: " +
           passwords +
           "\n"
           "  --get KLÍČ             vypíše nastavení (u hesel jen, zda je nastaveno)\n"
           "  --trust-server         připojí se k serveru FTPS/SFTP z nastavení, vypíše jeho\n"
           "                         identitu a po odpovědi ano jí natrvalo důvěřuje\n"
           "  --trust-server=SHA256:OTISK\n"
           "                         důvěřuje serveru bez ptaní, jen pokud předloží tento otisk\n"
           "  --restore ARCHIV|latest\n"
           "                         vrátí zálohu na server: vypíše plán a po odpovědi ano\n"
           "                         nahraje nové a změněné soubory (nic nemaže) a načte\n"
           "                         databázi; dále --yes (bez ptaní), --dry-run (jen plán),\n"
           "                         --files-only, --database-only, --to SLOŽKA (jiná složka\n"
           "                         na serveru), --all (nahraje všechny soubory)\n"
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

// ---------------------------------------------------------------------------------------
// The list of sites, their schedules and the runs of all of them
namespace Sites {
inline constexpr const char* FirstSiteName = "Hlavní web";
inline constexpr const char* EmptyName = "Zadejte, prosím, název webu.";
inline constexpr const char* ControlInName =
    "Název webu nesmí obsahovat řídicí znaky (tabulátor, konec řádku a podobně).";
inline std::string NameTooLong(size_t most) {
    return "Název webu může mít nejvýše " + std::to_string(most) + " znaků.";
}
inline std::string NameTaken(const std::string& name) {
    return "Web s názvem „" + name + "“ už existuje. Zvolte, prosím, jiný název.";
}
inline std::string NoSuchSite(const std::string& name, const std::string& names) {
    return "Web „" + name + "“ neexistuje. Weby: " + names + ".";
}
inline constexpr const char* FirstSiteStays =
    "První web nelze odebrat: jeho nastavení je hlavní nastavení programu.";
inline std::string FolderNotCreated(const std::string& path, const std::string& reason) {
    return "Složku nastavení webu " + path + " nelze vytvořit: " + reason;
}
inline std::string FileNotCopied(const std::string& path, const std::string& reason) {
    return "Soubor " + path + " nelze zkopírovat: " + reason;
}
inline std::string NotRemoved(const std::string& path, const std::string& reason) {
    return "Složku nastavení webu " + path + " nelze smazat: " + reason;
}
inline std::string ServiceDescription(const std::string& name) {
    return "Murno: záloha webu " + name;
}
inline std::string TimerDescription(const std::string& name) {
    return "Murno: plán zálohy webu " + name;
}
inline std::string TimerNotEnabled(const std::string& unit) {
    return "Plán zálohy se nepodařilo zapnout (systemctl --user enable --now " + unit + ".timer).";
}
inline constexpr const char* LingerNotEnabled =
    "Plány se bez přihlášení spouštět nebudou: loginctl enable-linger selhal.";
// The command line's run of every site, one after another.
inline std::string AllSiteStarts(const std::string& name) {
    return "=== Web " + name + " ===";
}
inline std::string AllSiteEnded(const std::string& name, int status) {
    return "Web " + name + ": návratový kód " + std::to_string(status);
}
// The site list beside the main window.
inline constexpr const char* ListTitle = "Weby";
// Alerts on the desktop.
inline std::string AlertFailed(const std::string& name) {
    return "Záloha webu " + name + " selhala";
}
inline std::string AlertIncomplete(const std::string& name) {
    return "Záloha webu " + name + " není úplná";
}
inline std::string AlertRecord(const std::string& path) {
    return "Záznam běhu: " + path;
}
inline std::string AlertOverdue(const std::string& name) {
    return "Web " + name + " nemá čerstvou zálohu";
}
inline std::string AlertLastDone(const std::string& when) {
    return "Poslední úplná záloha je z " + when + ".";
}
inline constexpr const char* AlertNeverDone = "Web zatím nemá žádnou úplnou zálohu.";
inline std::string AlertNotShown(const std::string& reason) {
    return "Upozornění na ploše nelze zobrazit: " + reason;
}
inline constexpr const char* ResultDone = "hotovo";
inline constexpr const char* ResultIncomplete = "neúplná";
inline constexpr const char* ResultFailed = "selhala";
inline constexpr const char* BackupAll = "Zálohovat vše";
inline constexpr const char* ColumnSite = "Web";
inline constexpr const char* ColumnResult = "Výsledek";
inline constexpr const char* ColumnWhen = "Kdy";
inline constexpr const char* ColumnSize = "Velikost";
inline constexpr const char* ColumnNext = "Příští záloha";
inline constexpr const char* ColumnArchive = "Archiv";
inline constexpr const char* Add = "Přidat";
inline constexpr const char* Duplicate = "Duplikovat";
inline constexpr const char* Rename = "Přejmenovat";
inline constexpr const char* Remove = "Odebrat";
inline constexpr const char* Schedule = "Plán …";
inline constexpr const char* ScheduleTitle = "Plán zálohy";
inline constexpr const char* ScheduleOff = "Vypnuto";
inline constexpr const char* ScheduleDaily = "Denně";
inline constexpr const char* ScheduleWeekly = "Týdně";
inline constexpr const char* ScheduleTime = "V čase:";
inline constexpr const char* ScheduleDay = "Den:";
inline constexpr const char* LingerQuestion =
    "Plán je zapnutý. Má se záloha spouštět i tehdy, když nejste přihlášeni "
    "(loginctl enable-linger)?";
inline std::string NoUserSystemd(const std::string& line) {
    return "Uživatelský systemd tu neběží, plán proto nelze zapnout. Přidejte příkazem "
           "crontab -e tento řádek:\n" +
           line;
}
inline constexpr const char* History = "Historie záloh";
inline constexpr const char* OpenRecord = "Otevřít záznam";
inline constexpr const char* NamePrompt = "Název webu:";
inline constexpr const char* AddTitle = "Nový web";
inline constexpr const char* DuplicateTitle = "Kopie webu (bez hesel)";
inline constexpr const char* RenameTitle = "Přejmenovat web";
inline constexpr const char* NeverRun = "Tento web zatím nebyl zálohován.";
inline constexpr const char* NoChangeWhileRunning =
    "Zálohování běží, seznam webů teď není možné měnit.";
inline std::string CopyName(const std::string& name) {
    return name + " (kopie)";
}
inline std::string RemoveQuestion(const std::string& name) {
    return "Opravdu chcete odebrat web „" + name +
           "“? Jeho nastavení se smaže, archivy a záznamy zůstanou.";
}
inline std::string SkippedSites(const std::string& names) {
    return "Tyto weby nemají vyplněné nastavení a nebyly zálohovány: " + names + ".";
}
inline constexpr const char* Weekdays[] = {"pondělí", "úterý",  "středa", "čtvrtek",
                                           "pátek",   "sobota", "neděle"};
inline std::string Daily(const std::string& time) {
    return "denně v " + time;
}
inline std::string Weekly(const std::string& day, const std::string& time) {
    return "týdně, " + day + " v " + time;
}
inline constexpr const char* MissingSiteName = "Volba --site očekává název webu.";
}  // namespace Sites

// ---------------------------------------------------------------------------------------
// Alerts by e-mail and by web address, and their settings dialog
namespace Alerts {
inline constexpr const char* DialogTitle = "Upozornění";
inline constexpr const char* MailGroup = "E-mail (pro všechny weby)";
inline constexpr const char* MailServer = "Server SMTP:";
inline constexpr const char* MailPort = "Port:";
inline constexpr const char* MailSecurity = "Zabezpečení:";
inline constexpr const char* SecurityStartTls = "STARTTLS";
inline constexpr const char* SecurityTls = "TLS";
inline constexpr const char* MailUser = "Uživatel:";
inline constexpr const char* MailPassword = "Heslo:";
inline constexpr const char* MailRecipient = "Příjemce:";
inline constexpr const char* MailCaFile = "Certifikát autority (nepovinný):";
inline constexpr const char* MailCaFileHint =
    "Vedle certifikátů systému bude serveru věřit i autorita z tohoto souboru PEM.";
inline constexpr const char* ChooseCaFile = "Vybrat…";
inline constexpr const char* CaFileFilter = "Certifikáty PEM (*.pem *.crt);;Všechny soubory (*)";
inline std::string WebGroup(const std::string& site) {
    return "Webová adresa webu " + site;
}
inline constexpr const char* WebAddress = "Adresa:";
inline constexpr const char* WebAddressHint =
    "Po úspěšné záloze se zavolá tato adresa, po neúspěšné adresa s /fail na konci.";
inline constexpr const char* TestDesktop = "Vyzkoušet oznámení";
inline constexpr const char* TestMail = "Vyzkoušet e-mail";
inline constexpr const char* TestWeb = "Vyzkoušet adresu";
inline constexpr const char* TestTitle = "Zkouška upozornění z programu Murno";
inline constexpr const char* TestBody =
    "Tato zpráva jen zkouší, že upozornění z programu Murno dorazí.";
inline constexpr const char* TestSent = "Odesláno.";
inline constexpr const char* NoSessionBus = "Oznámení na ploše tu nejsou k dispozici.";
inline constexpr const char* MailIncomplete = "Vyplňte, prosím, server SMTP a příjemce.";
inline constexpr const char* WebEmpty = "Vyplňte, prosím, webovou adresu.";
inline constexpr const char* BadPort = "Port musí být číslo od 1 do 65535.";
inline std::string MailFailed(const std::string& reason) {
    return "E-mail s upozorněním nelze odeslat: " + reason;
}
inline std::string WebFailed(const std::string& reason) {
    return "Webovou adresu upozornění nelze zavolat: " + reason;
}
inline std::string WebStatus(long status) {
    return "server odpověděl stavem " + std::to_string(status);
}
inline constexpr const char* WebAddressUnusable =
    "adresa musí začínat http:// nebo https:// a nesmí obsahovat mezery.";
inline std::string Summary(int64_t files, const std::string& archiveSize,
                           const std::string& duration) {
    return "Souborů: " + std::to_string(files) + ", archiv: " + archiveSize +
           ", trvání: " + duration;
}
inline constexpr const char* RecordAttached = "Záznam běhu je v příloze.";
inline constexpr const char* AlertsButton = "Upozornění…";
}  // namespace Alerts

// ---------------------------------------------------------------------------------------
// Restoring an archive from the window: the choice, the plan's question, the stop, the end
namespace RestoreWindow {
inline constexpr const char* cAction = "Obnovit…";
inline constexpr const char* cActionTip = "Vrátit soubory webu a databázi na server ze zálohy";
inline constexpr const char* cChooseCaption = "Obnova ze zálohy";
inline constexpr const char* cArchiveLabel = "Archiv:";
inline constexpr const char* cPickArchive = "Vybrat…";
inline constexpr const char* cPickArchiveTitle = "Vyberte archiv zálohy";
inline constexpr const char* cArchiveFilter = "Archivy ZIP (*.zip)";
inline constexpr const char* cWhatLabel = "Obnovit:";
inline constexpr const char* cBoth = "soubory i databázi";
inline constexpr const char* cFilesOnly = "jen soubory";
inline constexpr const char* cDatabaseOnly = "jen databázi";
inline constexpr const char* cContinue = "Pokračovat";
inline constexpr const char* cCancel = "Zrušit";
inline constexpr const char* cPlanning = "Zjišťuji, co obnova na serveru změní ...";
inline constexpr const char* cPlanCaption = "Obnova ...";
inline std::string PlanArchive(const std::string& archive) {
    return "Archiv: " + archive;
}
inline std::string MoreNames(size_t count) {
    return "    … a další: " + std::to_string(count);
}
inline constexpr const char* cPlanQuestion = "Obnovit podle tohoto plánu?";
inline constexpr const char* cStopQuestion = "Opravdu chcete přerušit probíhající obnovu?";
inline constexpr const char* cStopping = "Přerušuji obnovu, uklízím po ní ...";
inline constexpr const char* cDone = "Obnova je hotová";
inline constexpr const char* cPartial =
    "Obnova není úplná: server některé soubory odmítl (jsou v záznamu)";
inline constexpr const char* cFailed = "Obnova selhala: ";
inline constexpr const char* cInterrupted = "Obnova byla přerušena";
inline std::string Uploaded(size_t files, const std::string& size) {
    return ", nahráno souborů: " + std::to_string(files) + " (" + size + ")";
}
inline std::string SavedDatabase(const std::string& path) {
    return ", databáze před obnovou je uložena v " + path;
}
inline std::string Record(const std::string& path) {
    return ", záznam " + path;
}
inline std::string RecordMissing(const std::string& reason) {
    return ", záznam nelze zapsat: " + reason;
}
inline constexpr const char* cRecordPathTip = "Cesta k záznamu obnovy; lze ji označit a zkopírovat";
inline constexpr const char* cTrustStoredRestoreAgain =
    "Důvěra k serveru byla uložena. Spustit obnovu znovu?";
}  // namespace RestoreWindow

}  // namespace Texts
