#pragma once

#include <string>

class TSettingsFile;
class TdmUtils;

// What one backup run needs from the settings, read once when the run begins; the stages take
// this instead of reading the file themselves. Passwords are held in clear, so the struct is
// never logged.
struct TRunSettings {
    std::string FtpAddress;
    std::string FtpUserName;
    std::string FtpPassword;  // in clear
    std::string FtpDir = "/www/";
    std::string BackupScript;    // empty: the database is not dumped
    std::string BackupPassword;  // in clear; left empty when no script is set
    std::string DbBackupDir;     // empty: the dump stays on the host
    std::string TargetDir;       // empty: the data folder; "~" stands for the home folder
    // Defaults as in TSettingsTable (a test keeps them equal).
    int FtpConnections = 4;
    std::string FtpProtocol = "auto";  // auto, ftp, ftps or sftp
    int Retries = 5;                   // 0: no retry
    int KeepArchives = 0;              // 0: every archive is kept
    bool Incremental = true;           // unchanged files come from the previous archive
    int FullEvery = 7;                 // days between full runs; 0: every run is full

    // Reads every value, stored or default, and decodes the passwords with the key beside the
    // settings file. The database password is decoded only when a script is set, so a damaged
    // one cannot stop a backup that does not use it. A password stored under another key is
    // refused (TdmUtils::StoredPassword).
    static TRunSettings Read(const TSettingsFile& ini, const TdmUtils& dmUtils);
};
