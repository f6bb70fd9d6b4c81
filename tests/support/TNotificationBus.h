#pragma once

#include <string>
#include <vector>

#include "TServerProcess.h"
#include "TTempDir.h"

// A session bus of the test's own with a notification service that records each call
// (tests/servers/notification_bus.py).
class TNotificationBus {
  public:
    TNotificationBus();
    // The bus address, for DBUS_SESSION_BUS_ADDRESS.
    std::string Address() const;
    // One line per notification shown: JSON with app, icon, summary, body, urgency.
    std::vector<std::string> Shown() const;

  private:
    TTempDir FDir;
    TServerProcess FProcess;
};
