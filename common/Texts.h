#pragma once

#include <string>

// Every text that Murno shows a person, in Czech, in one place. Each area of the program has
// a namespace of its own; a stage names its texts from here instead of spelling them inline.
// Texts that carry a value are written as prefixes or as small functions next to their parts.
namespace Texts {

// ---------------------------------------------------------------------------------------
// Shared by every layer
namespace Common {
}  // namespace Common

// ---------------------------------------------------------------------------------------
// Settings file, stored passwords, folders
namespace Settings {
}  // namespace Settings

// ---------------------------------------------------------------------------------------
// The backup run: dump request, FTP session and walk, packing
namespace Backup {
}  // namespace Backup

// ---------------------------------------------------------------------------------------
// Packing the archive
namespace Packing {

// Log lines of the packing step, in the order they are posted.
inline constexpr char cStart[] = "Komprimuji soubory ...";
inline constexpr char cComposing[] = "Vytvářím ZIP archiv (to může nějakou dobu trvat) ...";
inline constexpr char cPackedInto[] = "Data byla zkomprimována do \r\n";  // then the path
inline constexpr char cFinished[] = "Záloha dat byla dokončena";

// Failures. The first five keep the wording a backup run has always shown.
inline std::string UnableToCreate(const std::string& archivePath) {
    return "Unable to create file \"" + archivePath + "\"";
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
}  // namespace Security

// ---------------------------------------------------------------------------------------
// Main window and Preferences dialog
namespace Window {
}  // namespace Window

// ---------------------------------------------------------------------------------------
// The command-line tool
namespace Cli {
}  // namespace Cli

}  // namespace Texts
