#pragma once

#include <optional>
#include <string>

#include "settings/TLocalTime.h"
#include "settings/TRegionalSettings.h"

// The names Murno gives the files of one run: "<user>-<stamp><extension>", the stamp made by
// TdmUtils::GetFileName (the archive ".zip" as TArchivePacker writes it, the run's record
// ".log"). Retention touches a file only when its name reads back as such a name.
class TArchiveName {
  public:
    static std::string FileName(const std::string& user, const std::string& stamp,
                                const std::string& extension);
    // The name of a path with a number: 1 is the path itself, 2 "<name>-2<extension>", ...
    // for a name that is taken.
    static std::string Numbered(const std::string& path, int number);
    // The moment a name of this user stamps, when the name is exactly one the program makes
    // with these regional settings, numbered or not; nothing for any other name.
    static std::optional<TLocalTime> StampTime(const std::string& fileName, const std::string& user,
                                               const std::string& extension,
                                               const TRegionalSettings& rs);
};
