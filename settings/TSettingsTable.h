#pragma once

#include <span>
#include <string>

#include "settings/SettingKeys.h"

class TSettingsFile;

enum class TSettingKind {
    Text,
    Password,  // stored encoded; never printed
    Folder,    // a local folder, stored with its trailing delimiter
    Integer,
    Choice,
};

// What the command line may do with a setting.
enum class TCliAccess {
    Set,          // --set KEY=VALUE and --get
    SetPassword,  // --set-password KEY (read from standard input) and --get (set or not)
    GetOnly,
};

struct TSettingRow {
    const char* Key;
    TSettingKind Kind;
    const char* Default;  // stored form; for integers the decimal text
    const char* Missing;  // the message when a required value is empty; nullptr: optional
    TCliAccess Cli;
    int Least = 0;  // integers only
    int Most = 0;
    std::span<const char* const> Choices = {};  // choices only, stored in this spelling
};

// Every setting of the program and its rules, in the order the window shows them. Adding a
// setting is one row here plus its use.
class TSettingsTable {
  public:
    // The most connections one run opens to the FTP server ("FtpConnections").
    static constexpr int cMaxFtpConnections = 10;

    static std::span<const TSettingRow> Rows();
    // The row whose key matches without regard to ASCII case, as the settings file matches.
    static const TSettingRow* Find(const std::string& key);
    // The row of a key the program itself names; a key missing from the table is a
    // programming error and throws std::logic_error.
    static const TSettingRow& Row(const std::string& key);

    // The stored form of a typed value without any check: a blank text with a default
    // becomes the default, a folder gets its trailing delimiter (an empty one stays empty:
    // the data folder is used), a choice takes the table's spelling, anything else is kept.
    static std::string Normalized(const TSettingRow& row, const std::string& typed);
    static std::string Normalized(const std::string& key, const std::string& typed);
    // As Normalized, then checked. Throws EMurnoError with the reason: a control character
    // (the value is not repeated), an integer not decimal or outside its range, a choice not
    // in the list.
    static std::string ToStore(const TSettingRow& row, const std::string& typed);

    // Whether typed names one of the row's choices (without regard to ASCII case).
    static bool IsChoice(const TSettingRow& row, const std::string& typed);

    // The stored value, or the row's default when the key is absent.
    static std::string Read(const TSettingsFile& ini, const TSettingRow& row);
    // A stored integer outside its range or unreadable gives the default.
    static int ReadInteger(const TSettingsFile& ini, const TSettingRow& row);
    // The default of an integer setting, for values made without a settings file.
    static int DefaultInteger(const std::string& key);

    // The keys with the given command-line access, separated by ", ".
    static std::string KeyNames(TCliAccess access);
};
