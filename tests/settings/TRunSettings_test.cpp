/*
 * Checks TRunSettings::Read, which builds a run's values from the settings file and the profile's
 * TdmUtils. An empty file gives defaults that match a default-built struct, and stored passwords
 * come back decoded. Out-of-range hand edits fall back to defaults, and a damaged password raises
 * only where it is used. A password stored under another key, or with no key file, is refused with
 * a text naming the setting, the key file and the settings file. A target folder starting with "~"
 * is expanded.
 */
#include "settings/TRunSettings.h"

#include <gtest/gtest.h>

#include "common/EMurnoError.h"
#include "settings/SettingKeys.h"
#include "settings/TPasswordCodec.h"
#include "settings/TPasswordKey.h"
#include "settings/TSettingsFile.h"
#include "settings/TdmUtils.h"
#include "support/TTempDir.h"
#include "support/TestFiles.h"

#include <QDir>
#include <filesystem>

namespace {

// Dirs is declared before Utils, so it is built first; Utils takes its paths from Dirs.
class TRunSettingsTest : public testing::Test {
  protected:
    // Each write opens the settings file anew and sets one key in SettingKeys::Section, so later
    // writes overwrite earlier ones.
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
    EXPECT_EQ(s.TargetDir, "");
    EXPECT_EQ(s.Retries, 5);
    // A struct made in code starts from the same defaults as the table (whose own test holds
    // their values).
    const TRunSettings made;
    EXPECT_EQ(made.FtpDir, s.FtpDir);
    EXPECT_EQ(made.FtpConnections, s.FtpConnections);
    EXPECT_EQ(made.FtpProtocol, s.FtpProtocol);
    EXPECT_EQ(made.Retries, s.Retries);
    EXPECT_EQ(made.KeepArchives, s.KeepArchives);
    EXPECT_EQ(made.Incremental, s.Incremental);
    EXPECT_EQ(made.FullEvery, s.FullEvery);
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
    // The protocol is given in upper case here and still reads as Sftp, unlike
    // TFtpProtocolName::Parse. A retry count of 0 is kept, not replaced by the default.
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
    EXPECT_EQ(s.FtpProtocol, TFtpProtocol::Sftp);
    EXPECT_EQ(s.Retries, 0);
    EXPECT_EQ(s.KeepArchives, 12);
}

TEST_F(TRunSettingsTest, HandEditedValuesOutsideTheRulesGiveTheDefaults) {
    using namespace SettingKeys;
    // Each bad value falls back on its own: 0 connections gives 4, an unknown protocol gives Auto,
    // a negative retry count gives 5, and non-numeric text for KeepArchives gives 0.
    Set(FtpConnections, "0");
    Set(FtpProtocol, "gopher");
    Set(Retries, "-3");
    Set(KeepArchives, "many");
    const TRunSettings s = Read();
    EXPECT_EQ(s.FtpConnections, 4);
    EXPECT_EQ(s.FtpProtocol, TFtpProtocol::Auto);
    EXPECT_EQ(s.Retries, 5);
    EXPECT_EQ(s.KeepArchives, 0);
}

TEST_F(TRunSettingsTest, DamagedPasswordRaisesOnlyWhereItIsUsed) {
    using namespace SettingKeys;
    // Without a script the database password is never decoded.
    Set(BackupPassword, "!!!!");
    // With no backup script the database password is never decoded, so damaged text reads as "".
    // The FTP password is decoded in every case.
    EXPECT_EQ(Read().BackupPassword, "");
    Set(BackupScript, "http://127.0.0.1:9/dump.php");
    EXPECT_THROW(Read(), EMurnoError);
    Set(BackupScript, "");
    Set(FtpPassword, "!!!!");
    EXPECT_THROW(Read(), EMurnoError);
}

// A stored password that the key beside the settings does not decode was stored under
// another key: the run is refused with a text that says so, whatever the decoding gave.
TEST_F(TRunSettingsTest, APasswordOfAnotherKeyIsRefusedAndNamed) {
    using namespace SettingKeys;
    const std::string ownStored = Utils.ToFish("heslo");  // creates this profile's key
    const std::string key = TPasswordKey::Load(Utils.KeyFile());
    // Another key whose record decodes here to nothing (a length field of 0 or below).
    std::string toNothing;
    // Keys "other-key-0", "other-key-1" and so on are tried, up to 1000, until one gives a record
    // that this profile's key decodes to "" without error. The next loop looks for one that throws
    // instead.
    for (int i = 0; i < 1000 && toNothing.empty(); ++i) {
        const std::string stored =
            TPasswordCodec::ToFish("heslo", "other-key-" + std::to_string(i));
        try {
            if (TPasswordCodec::FromFish(stored, key).empty()) {
                toNothing = stored;
            }
        } catch (const EMurnoError&) {
        }
    }
    ASSERT_FALSE(toNothing.empty());
    // And one whose record does not decode at all.
    std::string undecodable;
    for (int i = 0; i < 1000 && undecodable.empty(); ++i) {
        const std::string stored =
            TPasswordCodec::ToFish("heslo", "other-key-" + std::to_string(i));
        try {
            TPasswordCodec::FromFish(stored, key);
        } catch (const EMurnoError&) {
            undecodable = stored;
        }
    }
    ASSERT_FALSE(undecodable.empty());

    const auto refusal = [this](const char* setting) {
        return "Uložené heslo „" + std::string(setting) +
               "“ nelze rozšifrovat klíčem ze souboru „" + Utils.KeyFile() +
               "“: klíč nepatří k nastavení „" + Utils.AppCfgFile() +
               "“. Vraťte na jeho místo klíč, se kterým bylo heslo uloženo, nebo heslo v "
               "nastavení zadejte znovu. Nic nebylo odesláno.";
    };
    // Setting a script makes BackupPassword decoded too. Each round resets both passwords to this
    // key's value and then damages only one, so the refusal must name that setting.
    Set(BackupScript, "http://127.0.0.1:9/dump.php");
    for (const char* setting : {FtpPassword, BackupPassword}) {
        for (const std::string& stored : {toNothing, undecodable}) {
            SCOPED_TRACE(setting);
            Set(FtpPassword, ownStored);
            Set(BackupPassword, ownStored);
            Set(setting, stored);
            try {
                Read();
                ADD_FAILURE() << "read";
            } catch (const EMurnoError& e) {
                EXPECT_EQ(e.Kind(), TErrorKind::Settings);
                EXPECT_EQ(std::string(e.what()), refusal(setting));
            }
        }
    }
    Set(FtpPassword, ownStored);
    Set(BackupPassword, ownStored);
    EXPECT_EQ(Read().FtpPassword, "heslo");
    EXPECT_EQ(Read().BackupPassword, "heslo");

    // Without its key file a stored password belongs to no key here either.
    std::filesystem::remove(Utils.KeyFile());
    try {
        Read();
        ADD_FAILURE() << "read without a key";
    } catch (const EMurnoError& e) {
        EXPECT_EQ(std::string(e.what()), refusal(FtpPassword));
    }
    // A key file that cannot be read is named as such, not as another's key.
    WriteFileBytes(Utils.KeyFile(), "\n");
    // A key file whose first line is empty must give the empty-file error, not the refusal. The
    // inner catch checks the text and rethrows so that EXPECT_THROW also checks the type.
    EXPECT_THROW(
        {
            try {
                Read();
            } catch (const EMurnoError& e) {
                EXPECT_NE(std::string(e.what()).find("je prázdný"), std::string::npos) << e.what();
                throw;
            }
        },
        EMurnoError);
}

TEST_F(TRunSettingsTest, ATildeTargetIsTheHomeFolder) {
    const std::string home = QDir::homePath().toStdString();
    const struct {
        std::string Stored;
        std::string Read;
    } cases[] = {
        {"~", home},
        {"~/", home + "/"},
        {"~/Zalohy/", home + "/Zalohy/"},
        {"~jiny/", "~jiny/"},
        {"/srv/~/", "/srv/~/"},
        {"zalohy~/", "zalohy~/"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Stored);
        Set(SettingKeys::TargetDir, c.Stored);
        EXPECT_EQ(Read().TargetDir, c.Read);
    }
}

}  // namespace
