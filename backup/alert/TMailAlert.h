#pragma once

#include <string>

#include "backup/alert/TMailSettings.h"
#include "sites/TAlert.h"

// Mails one alert over SMTP (libcurl), always encrypted: STARTTLS is required, never skipped,
// and the server must prove its name with a certificate from the system's authorities or the
// one chosen in the settings. The alert's record, when it has one, goes along as an attachment.
class TMailAlert {
  public:
    // Throws EMurnoError with libcurl's reason and its kind when the mail is not accepted.
    static void Send(const TMailSettings& mail, const TAlert& alert);
};
