#pragma once

#include <string>

#include "settings/TRegionalSettings.h"

// The program's folders and small shared helpers. Created once at start-up; the folder
// paths never change afterwards, so both threads read them without locking.
class TdmUtils {
  public:
    // Folders from the platform's standard locations, created with their parents.
    TdmUtils();
    // Explicit folders (tests, tools); each gets its trailing delimiter and is created.
    TdmUtils(const std::string& appCfgDir, const std::string& appDataDir);
    // The standard data folder with the configuration (settings, password key, trusted
    // servers) in appCfgDir instead, for one profile per site ("--config DIR"); an empty
    // appCfgDir gives the standard one.
    static TdmUtils WithConfigDir(const std::string& appCfgDir);

    const std::string& AppCfgDir() const { return FAppCfgDir; }
    const std::string& AppCfgFile() const { return FAppCfgFile; }
    const std::string& AppDataDir() const { return FAppDataDir; }
    // Where the password key lives: beside the settings file, never inside it.
    std::string KeyFile() const;

    // The archive stamp for the current moment, from one reading of the clock.
    std::string GetFileName(const TRegionalSettings& rs) const;

    static bool IsValidFileName(const std::string& FileName);
    // A folder setting as a shell reads it: "~" alone or before a delimiter is the home
    // folder; anything else is returned as it is.
    static std::string ExpandHome(const std::string& folder);

    // Password <-> stored form; the key comes from KeyFile() (created on first ToFish).
    std::string ToFish(const std::string& what) const;
    std::string FromFish(const std::string& what) const;
    // A stored password of the setting `key` for a run: a non-empty one that decodes to
    // nothing or not at all was stored under another key, so it is refused with a text that
    // says so (kind Settings) instead of being sent. A key file that cannot be read is
    // reported as such.
    std::string StoredPassword(const std::string& key, const std::string& stored) const;

  private:
    void DataModuleCreate(const std::string& appCfgDir, const std::string& appDataDir);

    std::string FAppCfgDir;
    std::string FAppCfgFile;
    std::string FAppDataDir;
};
