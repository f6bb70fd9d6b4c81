#pragma once

#include <string>

#include "settings/SettingKeys.h"
#include "settings/TFtpProtocol.h"
#include "settings/TSettingsTable.h"

class TSettingsFile;
class TdmUtils;

// What one backup run needs from the settings, read once when the run begins; the stages take
// this instead of reading the file themselves. Passwords are held in clear, so the struct is
// never logged.
struct TRunSettings {
    std::string FtpAddress;
    std::string FtpUserName;
    std::string FtpPassword;  // in clear
    std::string FtpDir = TSettingsTable::Row(SettingKeys::FtpDir).Default;
    std::string BackupScript;    // empty: the database is not dumped
    std::string BackupPassword;  // in clear; left empty when no script is set
    std::string DbBackupDir;     // empty: the dump stays on the host
    std::string TargetDir;       // empty: the data folder; "~" stands for the home folder
    // The defaults are the table's, so that a struct made in code starts as an empty file.
    int FtpConnections = TSettingsTable::DefaultInteger(SettingKeys::FtpConnections);
    TFtpProtocol FtpProtocol =
        TFtpProtocolName::Parse(TSettingsTable::Row(SettingKeys::FtpProtocol).Default);
    // Retries 0: no retry. KeepArchives 0: every archive is kept. Incremental: unchanged files
    // come from the previous archive. FullEvery: days between full runs, 0: every run is full.
    int Retries = TSettingsTable::DefaultInteger(SettingKeys::Retries);
    int KeepArchives = TSettingsTable::DefaultInteger(SettingKeys::KeepArchives);
    bool Incremental = TSettingsTable::DefaultInteger(SettingKeys::Incremental) != 0;
    int FullEvery = TSettingsTable::DefaultInteger(SettingKeys::FullEvery);

    // Reads every value, stored or default, and decodes the passwords with the key beside the
    // settings file. The database password is decoded only when a script is set, so a damaged
    // one cannot stop a backup that does not use it. A password stored under another key is
    // refused (TdmUtils::StoredPassword).
    static TRunSettings Read(const TSettingsFile& ini, const TdmUtils& dmUtils);
};
