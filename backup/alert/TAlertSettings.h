#pragma once

#include <string>

#include "backup/alert/TMailSettings.h"

// Where the alert settings are kept. The e-mail settings serve every site, so they live in
// "alerts.ini" in the folder of the site list (the first site's settings folder), the password
// enciphered under that folder's password key like every other password. The web address is
// the site's own (a monitoring service watches each site by its own address) and lives in the
// site's settings; a duplicated site does not inherit it.
class TAlertSettings {
  public:
    // Missing file or keys read as "no e-mail alerts". Throws EMurnoError when the file or the
    // password key cannot be read.
    static TMailSettings LoadMail(const std::string& rootConfigDir);
    static void SaveMail(const std::string& rootConfigDir, const TMailSettings& mail);
    static std::string LoadWebAddress(const std::string& siteConfigDir);
    static void SaveWebAddress(const std::string& siteConfigDir, const std::string& address);
};
