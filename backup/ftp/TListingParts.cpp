#include "backup/ftp/TListingParts.h"

#include <algorithm>
#include <string>

namespace {

// The entries of a part, or nothing when a line of it could not be read (a name in that
// gap could be anywhere in the folder).
std::optional<std::vector<TListingEntry>> ReadWhole(std::string_view part) {
    size_t lines = 0;
    size_t start = 0;
    for (size_t i = 0; i <= part.size(); ++i) {
        if (i == part.size() || part[i] == '\r' || part[i] == '\n') {
            lines += i > start ? 1 : 0;
            start = i + 1;
        }
    }
    std::vector<TListingEntry> entries = TListingParser::Parse(part);
    if (entries.size() != lines) {
        return std::nullopt;
    }
    return entries;
}

// std::string compares like memcmp: in the byte order a server's strcmp sorts by.
bool Ascending(const std::vector<TListingEntry>& entries) {
    return std::adjacent_find(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
               return a.Name >= b.Name;
           }) == entries.end();
}

}  // namespace

std::optional<std::vector<TListingEntry>> TListingParts::Merge(std::string_view forward,
                                                               std::string_view backward,
                                                               bool backwardCut) {
    auto head = ReadWhole(forward);
    auto tail = ReadWhole(backward);
    if (!head || !tail) {
        return std::nullopt;
    }
    std::reverse(tail->begin(), tail->end());
    if (!Ascending(*head) || !Ascending(*tail)) {
        return std::nullopt;
    }
    if (!backwardCut) {
        return tail;
    }
    if (head->empty() || tail->empty() || tail->front().Name > head->back().Name) {
        return std::nullopt;  // a gap between the parts may hold names neither lists
    }
    // The overlap: the head from the tail's first name on, the tail up to the head's last.
    const auto headFrom = std::find_if(head->begin(), head->end(), [&](const TListingEntry& e) {
        return e.Name >= tail->front().Name;
    });
    const auto tailTo = std::find_if(tail->begin(), tail->end(), [&](const TListingEntry& e) {
        return e.Name > head->back().Name;
    });
    if (!std::equal(headFrom, head->end(), tail->begin(), tailTo,
                    [](const auto& a, const auto& b) { return a.Name == b.Name; })) {
        return std::nullopt;  // the folder changed between the two parts
    }
    head->insert(head->end(), tailTo, tail->end());
    return head;
}
