/*
 * Reads and writes the alert settings through TSettingsFile: the mail settings in alerts.ini under
 * the root settings folder, the web address in the site's murno.ini. Folder and file name are
 * joined by plain concatenation, so the folder strings must end with a separator. The mail
 * password passes through TdmUtils, enciphered with ToFish on save and turned back by
 * StoredPassword on load.
 */
#include "backup/alert/TAlertSettings.h"

#include "settings/SettingKeys.h"
#include "settings/TSettingsFile.h"
#include "settings/TdmUtils.h"

namespace {

constexpr const char* cMailFile = "alerts.ini";
constexpr const char* cTls = "tls";
constexpr const char* cStartTls = "starttls";

}  // namespace

TMailSettings TAlertSettings::LoadMail(const std::string& rootConfigDir) {
    using namespace SettingKeys;
    const TSettingsFile file(rootConfigDir + cMailFile);
    TMailSettings mail;
    mail.Server = file.ReadString(Section, AlertMailServer, "");
    // Any stored value other than "tls", missing or misspelled included, reads as STARTTLS.
    mail.Security = file.ReadString(Section, AlertMailSecurity, cStartTls) == cTls
                        ? TMailSecurity::Tls
                        : TMailSecurity::StartTls;
    // The default port follows the security just read, so security must be read first: "tls" with
    // no port stored gives 465, anything else 587.
    mail.Port =
        file.ReadInteger(Section, AlertMailPort,
                         mail.Security == TMailSecurity::Tls ? TMailSettings::cTlsPort
                                                             : TMailSettings::cStartTlsPort);
    mail.User = file.ReadString(Section, AlertMailUser, "");
    mail.Recipient = file.ReadString(Section, AlertMailRecipient, "");
    mail.CaFile = file.ReadString(Section, AlertMailCaFile, "");
    const std::string stored = file.ReadString(Section, AlertMailPassword, "");
    mail.Password =
        TdmUtils::WithConfigDir(rootConfigDir).StoredPassword(AlertMailPassword, stored);
    return mail;
}

void TAlertSettings::SaveMail(const std::string& rootConfigDir, const TMailSettings& mail) {
    using namespace SettingKeys;
    // Enciphered before the batch starts, so a failure here throws before anything is written.
    const std::string password = TdmUtils::WithConfigDir(rootConfigDir).ToFish(mail.Password);
    // All seven keys are written within one Update batch.
    TSettingsFile(rootConfigDir + cMailFile).Update([&](TSettingsFile::TBatch& batch) {
        batch.WriteString(Section, AlertMailServer, mail.Server);
        batch.WriteInteger(Section, AlertMailPort, mail.Port);
        batch.WriteString(Section, AlertMailSecurity,
                          mail.Security == TMailSecurity::Tls ? cTls : cStartTls);
        batch.WriteString(Section, AlertMailUser, mail.User);
        batch.WriteString(Section, AlertMailPassword, password);
        batch.WriteString(Section, AlertMailRecipient, mail.Recipient);
        batch.WriteString(Section, AlertMailCaFile, mail.CaFile);
    });
}

std::string TAlertSettings::LoadWebAddress(const std::string& siteConfigDir) {
    // A missing file or key gives the empty string, which AfterRun takes as no web alert.
    return TSettingsFile(siteConfigDir + "murno.ini")
        .ReadString(SettingKeys::Section, SettingKeys::AlertWebAddress, "");
}

void TAlertSettings::SaveWebAddress(const std::string& siteConfigDir, const std::string& address) {
    TSettingsFile(siteConfigDir + "murno.ini")
        .WriteString(SettingKeys::Section, SettingKeys::AlertWebAddress, address);
}
