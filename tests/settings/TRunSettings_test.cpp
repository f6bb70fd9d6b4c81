#include "settings/TRunSettings.h"

#include <gtest/gtest.h>

#include "common/EMurnoError.h"
#include "settings/SettingKeys.h"
#include "settings/TSettingsFile.h"
#include "settings/TdmUtils.h"
#include "support/TTempDir.h"

namespace {

class TRunSettingsTest : public testing::Test {
  protected:
    void Set(const char* key, const std::string& value) {
        TSettingsFile(Utils.AppCfgFile()).WriteString(SettingKeys::Section, key, value);
    }
    TRunSettings Read() const {
        return TRunSettings::Read(TSettingsFile(Utils.AppCfgFile()), Utils);
    }

    TTempDir Dirs;
    TdmUtils Utils{Dirs / "cfg", Dirs / "data"};
};

TEST_F(TRunSettingsTest, EmptyFileGivesTheDefaults) {
    const TRunSettings s = Read();
    EXPECT_EQ(s.FtpAddress, "");
    EXPECT_EQ(s.FtpPassword, "");
    EXPECT_EQ(s.FtpDir, "/www/");
    EXPECT_EQ(s.TargetDir, "");
    EXPECT_EQ(s.FtpConnections, 4);
    EXPECT_EQ(s.FtpProtocol, "auto");
    EXPECT_EQ(s.Retries, 5);
    EXPECT_EQ(s.KeepArchives, 0);
    // A struct made in code starts from the same defaults as the table.
    const TRunSettings made;
    EXPECT_EQ(made.FtpDir, s.FtpDir);
    EXPECT_EQ(made.FtpConnections, s.FtpConnections);
    EXPECT_EQ(made.FtpProtocol, s.FtpProtocol);
    EXPECT_EQ(made.Retries, s.Retries);
    EXPECT_EQ(made.KeepArchives, s.KeepArchives);
}

TEST_F(TRunSettingsTest, StoredValuesArriveWithPasswordsInClear) {
    using namespace SettingKeys;
    Set(FtpAddress, "ftp.example.cz:2121");
    Set(FtpUserName, "web");
    Set(FtpPassword, Utils.ToFish("tajné heslo"));
    Set(FtpDir, "/public_html/");
    Set(BackupScript, "https://example.cz/zaloha.php");
    Set(BackupPassword, Utils.ToFish("db heslo"));
    Set(DbBackupDir, "/dump/");
    Set(TargetDir, "/srv/zalohy/");
    Set(FtpConnections, "8");
    Set(FtpProtocol, "SFTP");
    Set(Retries, "0");
    Set(KeepArchives, "12");
    const TRunSettings s = Read();
    EXPECT_EQ(s.FtpAddress, "ftp.example.cz:2121");
    EXPECT_EQ(s.FtpUserName, "web");
    EXPECT_EQ(s.FtpPassword, "tajné heslo");
    EXPECT_EQ(s.FtpDir, "/public_html/");
    EXPECT_EQ(s.BackupScript, "https://example.cz/zaloha.php");
    EXPECT_EQ(s.BackupPassword, "db heslo");
    EXPECT_EQ(s.DbBackupDir, "/dump/");
    EXPECT_EQ(s.TargetDir, "/srv/zalohy/");
    EXPECT_EQ(s.FtpConnections, 8);
    EXPECT_EQ(s.FtpProtocol, "sftp");
    EXPECT_EQ(s.Retries, 0);
    EXPECT_EQ(s.KeepArchives, 12);
}

TEST_F(TRunSettingsTest, HandEditedValuesOutsideTheRulesGiveTheDefaults) {
    using namespace SettingKeys;
    Set(FtpConnections, "0");
    Set(FtpProtocol, "gopher");
    Set(Retries, "-3");
    Set(KeepArchives, "many");
    const TRunSettings s = Read();
    EXPECT_EQ(s.FtpConnections, 4);
    EXPECT_EQ(s.FtpProtocol, "auto");
    EXPECT_EQ(s.Retries, 5);
    EXPECT_EQ(s.KeepArchives, 0);
}

TEST_F(TRunSettingsTest, DamagedPasswordRaisesOnlyWhereItIsUsed) {
    using namespace SettingKeys;
    // Without a script the database password is never decoded.
    Set(BackupPassword, "!!!!");
    EXPECT_EQ(Read().BackupPassword, "");
    Set(BackupScript, "http://127.0.0.1:9/dump.php");
    EXPECT_THROW(Read(), EMurnoError);
    Set(BackupScript, "");
    Set(FtpPassword, "!!!!");
    EXPECT_THROW(Read(), EMurnoError);
}

}  // namespace
