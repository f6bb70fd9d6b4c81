/*
 * Gives each GUI test a throwaway profile: TdmUtils built on a config folder and a documents
 * folder inside a temporary directory. Every read and write opens the settings file anew in
 * SettingKeys::Section, so values stay in step with what the code under test writes.
 * PrepareGuiTestEnvironment points HOME and the XDG folders at a temporary home that lasts for the
 * whole process.
 */
#include "TGuiProfile.h"

#include <cstdlib>
#include <filesystem>

#include "settings/SettingKeys.h"
#include "settings/TSettingsFile.h"
#include "support/TestFiles.h"

// FDir is declared before FUtils, so it is built first and its path already exists when FUtils
// uses it.
TGuiProfile::TGuiProfile() : FUtils(FDir / "config/murno", FDir / "Documents/Murno") {}

std::string TGuiProfile::Read(const char* key, const std::string& def) const {
    // A fresh TSettingsFile on each call reads whatever the application wrote since the last read.
    return TSettingsFile(FUtils.AppCfgFile()).ReadString(SettingKeys::Section, key, def);
}

int TGuiProfile::ReadInt(const char* key, int def) const {
    return TSettingsFile(FUtils.AppCfgFile()).ReadInteger(SettingKeys::Section, key, def);
}

void TGuiProfile::Write(const char* key, const std::string& value) const {
    TSettingsFile(FUtils.AppCfgFile()).WriteString(SettingKeys::Section, key, value);
}

void TGuiProfile::WriteInt(const char* key, int value) const {
    TSettingsFile(FUtils.AppCfgFile()).WriteInteger(SettingKeys::Section, key, value);
}

bool TGuiProfile::SettingsFileExists() const {
    return std::filesystem::exists(FUtils.AppCfgFile());
}

std::string TGuiProfile::SettingsText() const {
    return ReadFileBytes(FUtils.AppCfgFile());
}

void PrepareGuiTestEnvironment() {
    // Being static, the directory is created once and lives until the program ends, so the
    // variables below keep pointing at a folder that exists.
    static TTempDir home;
    setenv("HOME", home.Path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", home.Path().c_str(), 1);
    // Overwrite 0 keeps a platform already chosen in the environment, while the folders above are
    // always replaced.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
}
