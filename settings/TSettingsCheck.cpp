/*
 * Walks the table rows in order and returns the first required key whose stored text is absent or
 * empty.
 */
#include "settings/TSettingsCheck.h"

#include "settings/TSettingsTable.h"

std::string TSettingsCheck::MissingSetting(const TSettingsFile& Ini) {
    for (const TSettingRow& row : TSettingsTable::Rows()) {
        if (row.Missing != nullptr && Ini.ReadString(SettingKeys::Section, row.Key, "").empty()) {
            return row.Missing;
        }
    }
    return "";
}
