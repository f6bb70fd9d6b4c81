#pragma once

#include <string>

#include "settings/TSettingsFile.h"

// Whether the settings allow a backup to start: every setting the table marks as required must
// be set. Shared by the window (which shows the text in an error box) and the command-line tool.
class TSettingsCheck {
  public:
    // The table's text for the first missing value, in table order (address, user, password);
    // empty when all are present. Passwords are tested in their stored form.
    static std::string MissingSetting(const TSettingsFile& Ini);
};
