/*
 * Sorts each archive file into New, Different or Identical by looking up its name in the host's
 * listing, and keeps host files the archive lacks in OnlyOnHost. Dumps of the dump folder go into
 * none of the lists; only the newest is kept.
 */
#include "backup/restore/TRestorePlan.h"

#include <algorithm>
#include <map>
#include <regex>

namespace {

// A ZIP entry's time has a resolution of two seconds.
constexpr std::time_t cTimeSlack = 2;

// A name matches only when the part before its last slash equals dumpFolder exactly:
// "zalohy-db/db-12345678-123456-x9.sql" matches for "zalohy-db", but the same file one folder
// deeper does not.
bool IsDumpOf(const std::string& name, const std::string& dumpFolder) {
    static const std::regex cDumpName("db-[0-9]{8}-[0-9]{6}-[a-z0-9]+\\.sql");
    const size_t slash = name.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : name.substr(0, slash);
    const std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
    return !dumpFolder.empty() && folder == dumpFolder && std::regex_match(file, cDumpName);
}

// Sizes must match; times may differ by the ZIP slack plus the host's precision. For example, with
// an archived time of 1000 and a listing to the minute (59), a host time of 1061 is the same and
// 1062 is different.
bool Same(const TRestoreFile& archived, const TRestoreFile& hosted) {
    if (archived.Size != hosted.Size) {
        return false;
    }
    // When either time is unknown, equal sizes are enough.
    if (!archived.Time || !hosted.Time) {
        return true;
    }
    const std::time_t apart = *archived.Time > *hosted.Time ? *archived.Time - *hosted.Time
                                                            : *hosted.Time - *archived.Time;
    return apart <= cTimeSlack + hosted.Precision;
}

}  // namespace

TRestorePlan TRestorePlan::Make(const std::vector<TRestoreFile>& archive,
                                const std::vector<TRestoreFile>& host,
                                const std::string& dumpFolder, bool all) {
    TRestorePlan plan;
    std::map<std::string, const TRestoreFile*> hosted;
    for (const TRestoreFile& file : host) {
        // A name listed twice keeps its last entry; the pointers stay valid while host lives.
        hosted[file.Name] = &file;
    }
    std::map<std::string, bool> archived;
    for (const TRestoreFile& file : archive) {
        archived[file.Name] = true;
        if (IsDumpOf(file.Name, dumpFolder)) {
            // The stamp in the name sorts by time: the newest dump is the run's own.
            if (!plan.Dump || *plan.Dump < file.Name) {
                plan.Dump = file.Name;
            }
            continue;
        }
        const auto found = hosted.find(file.Name);
        if (found == hosted.end()) {
            plan.New.push_back(file.Name);
        } else if (all || !Same(file, *found->second)) {
            plan.Different.push_back(file.Name);
        } else {
            plan.Identical.push_back(file.Name);
        }
    }
    for (const TRestoreFile& file : host) {
        if (!archived.count(file.Name)) {
            plan.OnlyOnHost.push_back(file.Name);
        }
    }
    // Sorting happens after both passes, so the order of the inputs does not matter.
    for (auto* list : {&plan.New, &plan.Different, &plan.Identical, &plan.OnlyOnHost}) {
        std::sort(list->begin(), list->end());
    }
    return plan;
}
