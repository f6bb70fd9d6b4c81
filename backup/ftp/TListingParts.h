#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "backup/ftp/TListingParser.h"

// A folder whose listing the server cuts short at a number of entries (Pure-FTPd: "226 Output
// truncated to 10000 matches", for MLSD, LIST and NLST alike) read whole in two parts. Name
// patterns are no way round the cap there: Pure-FTPd's globbing reads the whole folder
// against the same cap and, in a folder over it, answers "226 0 matches total". But its long
// listing is sorted by name before it is cut, so the listing from the first name on and the
// one from the last name back ("-r") together hold a folder of up to twice the cap, which
// the two prove by overlapping.
class TListingParts {
  public:
    // The two parts, in the order they are asked for. Neither is a command the walk
    // otherwise lists with, so a refusal of one never changes how other folders are listed.
    static constexpr const char* cForward = "LIST -la";
    static constexpr const char* cBackward = "LIST -lar";

    // The folder's entries in byte order of their names, or nothing when the parts do not
    // prove that they hold all of it. Each part must be read line by line without a gap,
    // forward strictly ascending and backward strictly descending by the bytes of the names;
    // a backward part that was not cut holds the folder by itself, otherwise the two must
    // share at least one name and list the same names where they overlap.
    static std::optional<std::vector<TListingEntry>> Merge(std::string_view forward,
                                                           std::string_view backward,
                                                           bool backwardCut);
};
