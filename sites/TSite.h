#pragma once

#include <string>

// One site the person keeps safe: a profile of its own (settings, password key, trust files)
// in ConfigDir. Id names the profile for the system (folder, timer units) and never changes;
// Name is what the person sees and types after --site.
struct TSite {
    std::string Id;
    std::string Name;
    std::string ConfigDir;  // with its trailing delimiter
};
