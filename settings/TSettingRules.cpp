/*
 * Turns typed text into its stored form for the two text settings that have special rules. ToStore
 * picks the rule by exact key, and every other key passes through unchanged.
 */
#include "settings/TSettingRules.h"

#include <algorithm>

#include "common/Paths.h"
#include "settings/SettingKeys.h"

std::string TSettingRules::FtpDirToStore(const std::string& typed) {
    // Empty text counts as blank too, because all_of over an empty range is true.
    const bool blank = std::all_of(typed.begin(), typed.end(),
                                   [](char c) { return static_cast<unsigned char>(c) <= ' '; });
    return blank ? SettingKeys::DefaultFtpDir : typed;
}

std::string TSettingRules::TargetDirToStore(const std::string& typed) {
    return typed.empty() ? typed : IncludeTrailingDelimiter(typed);
}

std::string TSettingRules::ToStore(const std::string& key, const std::string& typed) {
    if (key == SettingKeys::FtpDir) {
        return FtpDirToStore(typed);
    }
    if (key == SettingKeys::TargetDir) {
        return TargetDirToStore(typed);
    }
    return typed;
}
