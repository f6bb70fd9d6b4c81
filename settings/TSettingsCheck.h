#pragma once

#include <string>

#include "settings/TSettingsFile.h"

// Whether the settings allow a backup to start: the FTP address, user name and password must
// be set. Shared by the window (which shows the text in an error box) and the command-line tool.
class TSettingsCheck {
  public:
    // The text for the first missing value, in the order address, user, password; empty when
    // all three are present. The password is tested in its stored form.
    static std::string MissingSetting(const TSettingsFile& Ini);
};
