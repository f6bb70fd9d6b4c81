#pragma once

#include <string>

// One message that must reach the person: a run that failed or is incomplete, a site whose
// last good backup is too old. Never carries a password.
struct TAlert {
    std::string Title;
    std::string Body;
    std::string Attachment;  // the run's record, mailed along; empty for none

    bool operator==(const TAlert&) const = default;
};
