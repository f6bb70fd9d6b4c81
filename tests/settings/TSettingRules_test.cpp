/*
 * Checks two parts of the settings layer through table-driven cases: how a typed value becomes its
 * stored form for a key, and which message TSettingsCheck::MissingSetting gives when FTP values
 * are missing. The second test writes each case into a fresh file in its own temporary folder and
 * reads it back through a new TSettingsFile, so the check sees what was stored on disk.
 */
#include "settings/TSettingRules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "settings/SettingKeys.h"
#include "settings/TSettingsCheck.h"
#include "settings/TSettingsFile.h"
#include "support/TTempDir.h"

namespace {

// An FtpDir that is empty, only whitespace or only control characters stores "/www/", but any
// other FtpDir keeps its padding; a TargetDir without a trailing slash gains one, a backslash
// ending counts as already ended, and an empty TargetDir stays empty; the other keys pass through
// unchanged.
TEST(TSettingRulesTest, StoredForms) {
    const struct {
        const char* Key;
        std::string Typed;
        std::string Stored;
    } cases[] = {
        {SettingKeys::FtpDir, "", "/www/"},
        {SettingKeys::FtpDir, " \t ", "/www/"},
        {SettingKeys::FtpDir, std::string("\0\r\n", 3), "/www/"},
        {SettingKeys::FtpDir, " /web/ ", " /web/ "},
        {SettingKeys::FtpDir, "public_html", "public_html"},
        {SettingKeys::TargetDir, "/zalohy", "/zalohy/"},
        {SettingKeys::TargetDir, "/zalohy/", "/zalohy/"},
        {SettingKeys::TargetDir, "C:\\zalohy\\", "C:\\zalohy\\"},
        {SettingKeys::TargetDir, "", ""},
        {SettingKeys::DbBackupDir, " ", " "},
        {SettingKeys::FtpAddress, " ftp.example.invalid ", " ftp.example.invalid "},
    };
    // The key and the typed text are streamed into the failure message so a failing row can be
    // identified inside the loop.
    for (const auto& c : cases) {
        EXPECT_EQ(TSettingRules::ToStore(c.Key, c.Typed), c.Stored)
            << c.Key << " typed as \"" << c.Typed << "\"";
    }
}

// Each case lists which of the three FTP values get a non-empty value; the expected text is the
// message for the first missing one in the order address, user name, password, and it is empty
// once all three are present.
TEST(TSettingsCheckTest, FirstMissingValueInTheWindowsOrder) {
    using namespace SettingKeys;
    const struct {
        std::vector<const char*> Present;
        std::string Message;
    } cases[] = {
        {{}, "Zadejte, prosím, v nastavení správnou adresu FTP serveru"},
        {{FtpUserName, FtpPassword}, "Zadejte, prosím, v nastavení správnou adresu FTP serveru"},
        {{FtpAddress, FtpPassword}, "Zadejte, prosím, v nastavení správného  uživatele pro FTP"},
        {{FtpAddress, FtpUserName}, "Zadejte, prosím, v nastavení heslo pro přístup k FTP serveru"},
        {{FtpAddress, FtpUserName, FtpPassword}, ""},
    };
    for (const auto& c : cases) {
        TTempDir folder;
        TSettingsFile ini(folder / "murno.ini");
        // All three keys are written every time, absent ones as an empty string, so the check must
        // treat an empty stored value as missing.
        for (const char* key : {FtpAddress, FtpUserName, FtpPassword}) {
            const bool present =
                std::find(c.Present.begin(), c.Present.end(), key) != c.Present.end();
            ini.WriteString(Section, key, present ? "x" : "");
        }
        // A second TSettingsFile is opened on the same path so the check reads what the first one
        // wrote to disk.
        EXPECT_EQ(TSettingsCheck::MissingSetting(TSettingsFile(folder / "murno.ini")), c.Message);
    }
}

}  // namespace
