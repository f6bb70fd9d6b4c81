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
namespace Settings {}  // namespace Settings

// ---------------------------------------------------------------------------------------
// The backup run: dump request, FTP session and walk, packing
namespace Backup {}  // namespace Backup

// ---------------------------------------------------------------------------------------
// Packing the archive
namespace Packing {}  // namespace Packing

// ---------------------------------------------------------------------------------------
// Secure transport: TLS, SSH, trusted server identities
namespace Security {
inline std::string UnknownProtocol(const std::string& name) {
    return "Neznámý protokol FTP \"" + name + "\" (lze zvolit auto, ftp, ftps nebo sftp).";
}
inline constexpr const char* cNoCertificate = "Server nepředložil čitelný certifikát.";
inline constexpr const char* cNoHostKey = "Server nepředložil čitelný klíč SSH.";
inline constexpr const char* cBadHost =
    "Adresa serveru obsahuje znaky, které název serveru mít nemůže.";
inline constexpr const char* cBadFingerprint =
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
inline constexpr const char* cTlsRefused =
    "Server odmítl šifrované spojení (AUTH TLS), které nastavení vyžaduje.";
inline constexpr const char* cPlainText =
    "Upozornění: server nenabízí šifrování, heslo FTP i soubory se přenášejí nešifrovaně.";

// What a person reads before trusting a server.
inline constexpr const char* cServerLabel = "Server: ";
inline constexpr const char* cSubjectLabel = "Certifikát pro: ";
inline constexpr const char* cIssuerLabel = "Vydal: ";
inline constexpr const char* cValidityLabel = "Platnost: ";
inline constexpr const char* cValidityTo = " až ";
inline constexpr const char* cKeyTypeLabel = "Typ klíče: ";
inline constexpr const char* cFingerprintLabel = "Otisk klíče: ";
}  // namespace Security

// ---------------------------------------------------------------------------------------
// Main window and Preferences dialog
namespace Window {}  // namespace Window

// ---------------------------------------------------------------------------------------
// The command-line tool
namespace Cli {}  // namespace Cli

}  // namespace Texts
