/*
 * Combines two readings of one folder: Merge extends the MLSD entries with the long listing's link
 * targets and extra entries, and Covers tells whether the long listing shows enough to be trusted
 * for what MLSD omits.
 */
#include "backup/ftp/TListingMerge.h"

#include <map>
#include <set>
#include <string>

#include "backup/ftp/TRemoteName.h"

std::vector<TListingEntry> TListingMerge::Merge(std::vector<TListingEntry> mlsd,
                                                const std::vector<TListingEntry>& longListing) {
    // The map's values point into mlsd, which is not resized until the additions are appended
    // after the loop; if a name is listed twice, the later MLSD entry takes the slot.
    std::map<std::string, TListingEntry*> listed;
    for (TListingEntry& entry : mlsd) {
        listed[entry.Name] = &entry;
    }
    std::vector<TListingEntry> added;
    for (const TListingEntry& entry : longListing) {
        if (TRemoteName::IsOwnEntry(entry.Name)) {
            continue;
        }
        // An unsplit link line is dropped when any prefix before one of its arrows is an MLSD
        // name; otherwise it is added still marked LinkSplit.
        if (entry.Doubt == TEntryDoubt::LinkSplit) {
            bool known = false;
            for (const std::string& name : TListingParser::LinkNames(entry.Name)) {
                known = known || listed.count(name) > 0;
            }
            if (!known) {
                added.push_back(entry);
            }
            continue;
        }
        const auto same = listed.find(entry.Name);
        if (same != listed.end()) {
            TListingEntry& known = *same->second;
            if (known.Kind == TEntryKind::Link && entry.Kind == TEntryKind::Link) {
                known.Target = entry.Target;
            }
            continue;
        }
        if (entry.Kind == TEntryKind::Other) {
            continue;  // devices, sockets and pipes are passed over wherever they are listed
        }
        TListingEntry only = entry;
        // A link with a known target goes in unmarked; any other extra entry, including a link
        // whose target is empty, is marked doubtful.
        if (entry.Kind != TEntryKind::Link || entry.Target.empty()) {
            only.Doubt = TEntryDoubt::OnlyInLongListing;
        }
        added.push_back(std::move(only));
    }
    mlsd.insert(mlsd.end(), added.begin(), added.end());
    return mlsd;
}

bool TListingMerge::Covers(const std::vector<TListingEntry>& mlsd,
                           const std::vector<TListingEntry>& longListing) {
    if (longListing.empty()) {
        return false;
    }
    std::set<std::string> shown;
    for (const TListingEntry& entry : longListing) {
        shown.insert(entry.Name);
    }
    for (const TListingEntry& entry : mlsd) {
        const bool plain = entry.Kind == TEntryKind::File || entry.Kind == TEntryKind::Folder;
        if (plain && !TRemoteName::IsOwnEntry(entry.Name) && shown.count(entry.Name) == 0) {
            return false;
        }
    }
    return true;
}
