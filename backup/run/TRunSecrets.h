#pragma once

#include "backup/base/TSecretMask.h"
#include "settings/TRunSettings.h"

// The passwords of a run's settings as a mask: the FTP password, the script password and a
// password written into the script's address.
class TRunSecrets {
  public:
    static TSecretMask Of(const TRunSettings& settings);
};
