#pragma once

// Names in the settings file; the file holds one section. The rules for each name (kind,
// default, whether it is required, how the command line may set it) are in TSettingsTable.
namespace SettingKeys {
inline constexpr const char* Section = "Murno";
inline constexpr const char* FtpAddress = "FtpAddress";
inline constexpr const char* FtpUserName = "FtpUserName";
inline constexpr const char* FtpPassword = "FtpPassword";
inline constexpr const char* FtpDir = "FtpDir";
inline constexpr const char* BackupScript = "BackupScript";
inline constexpr const char* BackupPassword = "BackupPassword";
inline constexpr const char* DbBackupDir = "DbBackupDir";
inline constexpr const char* TargetDir = "TargetDir";
inline constexpr const char* FtpConnections = "FtpConnections";
inline constexpr const char* FtpProtocol = "FtpProtocol";
inline constexpr const char* Retries = "Retries";
inline constexpr const char* KeepArchives = "KeepArchives";
// The name the site list shows for this profile, and when it is backed up by itself.
inline constexpr const char* SiteName = "SiteName";
inline constexpr const char* Schedule = "Schedule";
// The monitoring address called after each run of the site ("/fail" appended on failure).
inline constexpr const char* AlertWebAddress = "AlertWebAddress";
// The e-mail alerts, in the file of their own beside the site list.
inline constexpr const char* AlertMailServer = "MailServer";
inline constexpr const char* AlertMailPort = "MailPort";
inline constexpr const char* AlertMailSecurity = "MailSecurity";
inline constexpr const char* AlertMailUser = "MailUser";
inline constexpr const char* AlertMailPassword = "MailPassword";
inline constexpr const char* AlertMailRecipient = "MailRecipient";
inline constexpr const char* AlertMailCaFile = "MailCaFile";
// 1: files the previous archive holds unchanged are copied from it instead of downloaded.
inline constexpr const char* Incremental = "Incremental";
// Days after which a run downloads everything again; 0: every run does.
inline constexpr const char* FullEvery = "FullEvery";
inline constexpr const char* Top = "top";
inline constexpr const char* Left = "left";
// The main window's size; 0 (the default) is the designed size.
inline constexpr const char* Width = "width";
inline constexpr const char* Height = "height";

inline constexpr const char* DefaultFtpDir = "/www/";
inline constexpr int DefaultTop = 20;
inline constexpr int DefaultLeft = 20;
}  // namespace SettingKeys
