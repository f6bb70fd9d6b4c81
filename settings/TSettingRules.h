#pragma once

#include <string>

// How typed values are stored: the same rules for the Preferences dialog and the
// command-line tool. Values not named here are stored exactly as typed.
class TSettingRules {
  public:
    // A remote folder that is blank (only bytes up to the blank) becomes "/www/"; anything
    // else is kept as typed, surrounding blanks included.
    static std::string FtpDirToStore(const std::string& typed);
    // A local folder gets its trailing delimiter. An empty text stays empty, which makes the
    // backup use the data folder: a lone delimiter would name the file system's root.
    static std::string TargetDirToStore(const std::string& typed);
    // The stored form of a typed value of any text setting, by its key.
    static std::string ToStore(const std::string& key, const std::string& typed);
};
