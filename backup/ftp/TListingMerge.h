#pragma once

#include <vector>

#include "backup/ftp/TListingParser.h"

// A folder read twice: by MLSD, whose names, sizes and times are exact, and by a long
// listing ("LIST -la"), which names the targets of links and shows the links some servers'
// MLSD leaves out (ProFTPD's: those to nothing, into a loop or out of the user's root).
class TListingMerge {
  public:
    // The MLSD entries in their order, each link with the target the long listing gives it,
    // then what only the long listing shows, in its order: a link with its target as it is;
    // anything else, and a link line that cannot be split into name and target without a
    // guess, marked as doubtful (TEntryDoubt), to be named and left out. A doubtful line one
    // of whose possible names MLSD lists is that entry, which keeps no target.
    static std::vector<TListingEntry> Merge(std::vector<TListingEntry> mlsd,
                                            const std::vector<TListingEntry>& longListing);
    // Whether the long listing shows the folder as MLSD does: at least one line (a folder's
    // "-a" listing holds its own "."), and every file and folder MLSD lists. A server that
    // hides entries from LIST (ProFTPD's <Limit LIST> answers with an empty listing) cannot
    // show the links its MLSD leaves out either.
    static bool Covers(const std::vector<TListingEntry>& mlsd,
                       const std::vector<TListingEntry>& longListing);
};
