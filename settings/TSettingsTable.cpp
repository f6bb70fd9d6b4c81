/*
 * Holds the fixed table of every setting and the functions that read and check values against it.
 * Typed values pass through Normalized and then ToStore, which rejects control characters,
 * non-decimal or out-of-range integers and unknown choices. Reading goes through Read and
 * ReadInteger, which fall back to the row's default. Lookup by key ignores ASCII case and takes
 * the first row in table order.
 */
#include "settings/TSettingsTable.h"

#include <algorithm>
#include <stdexcept>

#include "common/EMurnoError.h"
#include "common/Paths.h"
#include "common/TText.h"
#include "common/Texts.h"
#include "settings/TIntegerText.h"
#include "settings/TSettingsFile.h"

namespace {

using namespace SettingKeys;
using K = TSettingKind;
using C = TCliAccess;

// The stored spellings for FtpProtocol. FindChoice returns these, so any letter case that is typed
// is stored in this spelling.
constexpr const char* cProtocols[] = {"auto", "ftp", "ftps", "sftp"};
// Room enough for any sensible use while a typing slip (an extra zero) is still caught.
constexpr int cMaxRetries = 100;
constexpr int cMaxKeptArchives = 10000;
constexpr int cMaxFullEvery = 3650;

// Rows are filled by position; an omitted Least, Most or Choices takes the struct's defaults of 0,
// 0 and empty, so text rows carry no range and integer rows no choices.
const TSettingRow cRows[] = {
    {FtpAddress, K::Text, "", Texts::Settings::MissingFtpAddress, C::Set},
    {FtpUserName, K::Text, "", Texts::Settings::MissingFtpUserName, C::Set},
    {FtpPassword, K::Password, "", Texts::Settings::MissingFtpPassword, C::SetPassword},
    {FtpDir, K::Text, DefaultFtpDir, nullptr, C::Set},
    {BackupScript, K::Text, "", nullptr, C::Set},
    {BackupPassword, K::Password, "", nullptr, C::SetPassword},
    {DbBackupDir, K::Text, "", nullptr, C::Set},
    {TargetDir, K::Folder, "", nullptr, C::Set},
    {FtpConnections, K::Integer, "4", nullptr, C::Set, 1, TSettingsTable::cMaxFtpConnections},
    {FtpProtocol, K::Choice, "auto", nullptr, C::Set, 0, 0, cProtocols},
    {Retries, K::Integer, "5", nullptr, C::Set, 0, cMaxRetries},
    {KeepArchives, K::Integer, "0", nullptr, C::Set, 0, cMaxKeptArchives},
    {Incremental, K::Integer, "1", nullptr, C::Set, 0, 1},
    {FullEvery, K::Integer, "7", nullptr, C::Set, 0, cMaxFullEvery},
    {Top, K::Integer, "20", nullptr, C::GetOnly, -1000000, 1000000},
    {Left, K::Integer, "20", nullptr, C::GetOnly, -1000000, 1000000},
    {Width, K::Integer, "0", nullptr, C::GetOnly, 0, 100000},
    {Height, K::Integer, "0", nullptr, C::GetOnly, 0, 100000},
};

// Plain decimal only: the command line and the window take what a person types.
bool ParseDecimal(const std::string& text, int& value) {
    // Accepts an optional leading minus followed only by ASCII digits. "-" alone, "+5", " 5" and
    // "0x10" fail here, before TryParse, which would accept hexadecimal forms.
    const bool digits = !text.empty() &&
                        std::all_of(text.begin() + (text[0] == '-' ? 1 : 0), text.end(),
                                    [](char c) { return c >= '0' && c <= '9'; }) &&
                        text != "-";
    return digits && TIntegerText::TryParse(text, value);
}

const char* FindChoice(const TSettingRow& row, const std::string& typed) {
    // Choices is empty for rows that are not choices, so such rows find nothing and get nullptr.
    for (const char* choice : row.Choices) {
        if (TText::SameNoCase(choice, typed)) {
            return choice;
        }
    }
    return nullptr;
}

std::string Joined(std::span<const char* const> items) {
    std::string out;
    for (const char* item : items) {
        // The separator goes before every item after the first: {"auto", "ftp"} gives "auto, ftp".
        out += out.empty() ? "" : ", ";
        out += item;
    }
    return out;
}

}  // namespace

std::span<const TSettingRow> TSettingsTable::Rows() {
    return cRows;
}

const TSettingRow* TSettingsTable::Find(const std::string& key) {
    for (const TSettingRow& row : cRows) {
        if (TText::SameNoCase(row.Key, key)) {
            return &row;
        }
    }
    return nullptr;
}

const TSettingRow& TSettingsTable::Row(const std::string& key) {
    const TSettingRow* row = Find(key);
    if (row == nullptr) {
        throw std::logic_error("setting not in the table: " + key);
    }
    return *row;
}

std::string TSettingsTable::Normalized(const TSettingRow& row, const std::string& typed) {
    switch (row.Kind) {
        case K::Text: {
            const bool blank = std::all_of(typed.begin(), typed.end(), [](char c) {
                return static_cast<unsigned char>(c) <= ' ';
            });
            // When the row's default is empty, blank text is returned unchanged, spaces included.
            return blank && *row.Default != '\0' ? row.Default : typed;
        }
        case K::Folder:
            // Folder text is not trimmed: " " becomes a blank followed by the delimiter.
            return typed.empty() ? typed : IncludeTrailingDelimiter(typed);
        case K::Choice: {
            const char* choice = FindChoice(row, typed);
            return choice != nullptr ? choice : typed;
        }
        case K::Password:
        case K::Integer:
            return typed;
    }
    // Reached only if Kind holds a value outside the enum; the switch names every kind.
    return typed;
}

std::string TSettingsTable::Normalized(const std::string& key, const std::string& typed) {
    return Normalized(Row(key), typed);
}

std::string TSettingsTable::ToStore(const TSettingRow& row, const std::string& typed) {
    // Checked in the stored form: a blank folder that becomes the default stores no control
    // character, whatever blanks were typed.
    const std::string stored = Normalized(row, typed);
    if (TText::HasControl(stored)) {
        throw EMurnoError(TErrorKind::Settings, Texts::Settings::ControlCharacters(row.Key));
    }
    int value = 0;
    if (row.Kind == K::Integer &&
        (!ParseDecimal(stored, value) || value < row.Least || value > row.Most)) {
        throw EMurnoError(TErrorKind::Settings,
                          Texts::Settings::NotAnInteger(row.Key, row.Least, row.Most));
    }
    if (row.Kind == K::Choice && !IsChoice(row, stored)) {
        throw EMurnoError(TErrorKind::Settings,
                          Texts::Settings::NotAChoice(row.Key, Joined(row.Choices)));
    }
    // Integers are stored in plain decimal from the parsed value, so "007" becomes "7" and "-0"
    // becomes "0"; other kinds keep the normalized text.
    return row.Kind == K::Integer ? std::to_string(value) : stored;
}

bool TSettingsTable::IsChoice(const TSettingRow& row, const std::string& typed) {
    return FindChoice(row, typed) != nullptr;
}

std::string TSettingsTable::Read(const TSettingsFile& ini, const TSettingRow& row) {
    return ini.ReadString(Section, row.Key, row.Default);
}

int TSettingsTable::ReadInteger(const TSettingsFile& ini, const TSettingRow& row) {
    // std::stoi throws on a non-numeric Default, so this suits integer rows only. A stored
    // Retries=500 is above its 100 limit and reads as the default 5.
    const int fallback = std::stoi(row.Default);
    const int value = ini.ReadInteger(Section, row.Key, fallback);
    return value < row.Least || value > row.Most ? fallback : value;
}

int TSettingsTable::DefaultInteger(const std::string& key) {
    return std::stoi(Row(key).Default);
}

std::string TSettingsTable::KeyNames(TCliAccess access) {
    std::string names;
    for (const TSettingRow& row : cRows) {
        // Keys come out in table order, joined the same way as Joined.
        if (row.Cli == access) {
            names += names.empty() ? "" : ", ";
            names += row.Key;
        }
    }
    return names;
}
