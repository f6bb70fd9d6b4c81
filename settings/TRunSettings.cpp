#include "settings/TRunSettings.h"

#include "settings/SettingKeys.h"
#include "settings/TSettingsFile.h"
#include "settings/TdmUtils.h"

TRunSettings TRunSettings::Read(const TSettingsFile& ini, const TdmUtils& dmUtils) {
    namespace K = SettingKeys;
    const auto text = [&ini](const char* key, const std::string& def = "") {
        return ini.ReadString(K::Section, key, def);
    };
    TRunSettings s;
    s.FtpAddress = text(K::FtpAddress);
    s.FtpUserName = text(K::FtpUserName);
    s.FtpPassword = dmUtils.FromFish(text(K::FtpPassword));
    s.FtpDir = text(K::FtpDir, s.FtpDir);
    s.BackupScript = text(K::BackupScript);
    if (!s.BackupScript.empty()) {
        s.BackupPassword = dmUtils.FromFish(text(K::BackupPassword));
    }
    s.DbBackupDir = text(K::DbBackupDir);
    s.TargetDir = text(K::TargetDir);
    return s;
}
