#include "settings/TSettingsCheck.h"

#include "settings/SettingKeys.h"

std::string TSettingsCheck::MissingSetting(const TSettingsFile& Ini) {
    using namespace SettingKeys;
    struct TRequired {
        const char* Key;
        const char* Message;
    };
    static constexpr TRequired Required[] = {
        {FtpAddress, "Zadejte, prosím, v nastavení správnou adresu FTP serveru"},
        {FtpUserName, "Zadejte, prosím, v nastavení správného  uživatele pro FTP"},
        {FtpPassword, "Zadejte, prosím, v nastavení heslo pro přístup k FTP serveru"},
    };
    for (const auto& required : Required) {
        if (Ini.ReadString(Section, required.Key, "").empty()) {
            return required.Message;
        }
    }
    return "";
}
