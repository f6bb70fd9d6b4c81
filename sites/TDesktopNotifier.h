#pragma once

#include <string>

#include "sites/TAlert.h"

// Shows alerts through the desktop's notification service (org.freedesktop.Notifications on
// the session bus), from the window and from scheduled runs alike.
class TDesktopNotifier {
  public:
    // Whether a session bus is reachable at all (none under cron, for example).
    static bool SessionBusAvailable();
    // Shows the alert; the error text when the service refused it or is missing, else empty.
    static std::string Show(const TAlert& alert);
};
