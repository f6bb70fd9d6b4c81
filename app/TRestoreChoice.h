#pragma once

#include <string>

// What the person chose to restore: the archive, and whether its files, its database or both.
struct TRestoreChoice {
    std::string Archive;
    bool Files = true;
    bool Database = true;
};
