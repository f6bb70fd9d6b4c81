#pragma once

#include <string>

// Calls the monitoring address of a site after a run: the address itself after a good run,
// the address with "/fail" appended after a bad one, as healthchecks-style services expect.
// A service that hears nothing for too long raises its own alarm, so a computer that stopped
// backing up altogether is noticed too.
class TWebAlert {
  public:
    // The address called for a run that succeeded or not.
    static std::string AddressFor(const std::string& address, bool succeeded);
    // Whether the address can be called at all (http or https, no blanks).
    static bool Usable(const std::string& address);
    // One GET; throws EMurnoError when the address is unusable, unreachable or answers with
    // an error status.
    static void Call(const std::string& address, bool succeeded);
};
