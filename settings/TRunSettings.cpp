/*
 * Builds a TRunSettings from the settings file by reading each key through its table row, so an
 * absent key takes the row's default and an integer outside its range falls back as well.
 * Passwords pass through TdmUtils::StoredPassword with their key and stored text.
 */
#include "settings/TRunSettings.h"

#include "settings/TSettingsFile.h"
#include "settings/TSettingsTable.h"
#include "settings/TdmUtils.h"

TRunSettings TRunSettings::Read(const TSettingsFile& ini, const TdmUtils& dmUtils) {
    namespace K = SettingKeys;
    const auto text = [&ini](const char* key) {
        return TSettingsTable::Read(ini, TSettingsTable::Row(key));
    };
    const auto integer = [&ini](const char* key) {
        return TSettingsTable::ReadInteger(ini, TSettingsTable::Row(key));
    };
    TRunSettings s;
    s.FtpAddress = text(K::FtpAddress);
    s.FtpUserName = text(K::FtpUserName);
    s.FtpPassword = dmUtils.StoredPassword(K::FtpPassword, text(K::FtpPassword));
    s.FtpDir = text(K::FtpDir);
    s.BackupScript = text(K::BackupScript);
    if (!s.BackupScript.empty()) {
        s.BackupPassword = dmUtils.StoredPassword(K::BackupPassword, text(K::BackupPassword));
    }
    s.DbBackupDir = text(K::DbBackupDir);
    s.TargetDir = TdmUtils::ExpandHome(text(K::TargetDir));
    s.FtpConnections = integer(K::FtpConnections);
    // A hand-edited choice outside the list counts as absent.
    const TSettingRow& protocol = TSettingsTable::Row(K::FtpProtocol);
    // Normalized turns a hand-typed "FTPS" into the table's "ftps" before Parse. An absent key
    // reads as the row default. Any other text leaves the struct's default protocol in place.
    const std::string stored = TSettingsTable::Normalized(protocol, text(K::FtpProtocol));
    if (TSettingsTable::IsChoice(protocol, stored)) {
        s.FtpProtocol = TFtpProtocolName::Parse(stored);
    }
    s.Retries = integer(K::Retries);
    s.KeepArchives = integer(K::KeepArchives);
    // ReadInteger already limits the value to 0..1, so this is a plain test for 1.
    s.Incremental = integer(K::Incremental) != 0;
    s.FullEvery = integer(K::FullEvery);
    return s;
}
