#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A link is neither followed nor entered: the walk asks for it as a file, and what the
// server serves under its name is what it points to.
enum class TEntryKind { Folder, File, Link, Other };

// How exactly a listing gives an entry's modification time: not at all, only the day (a
// long listing that shows the year instead of the time), to the minute, to the second.
enum class TTimePrecision { None, Day, Minute, Second };

// What a listing could not tell about an entry, which is then named and left out rather
// than guessed at.
enum class TEntryDoubt {
    None,
    // A long listing's link line with more than one " -> " whose size (the length of the
    // target) fits none of them: Name holds the whole text after the date.
    LinkSplit,
    // An entry that only the long listing shows, and not as a link with its target.
    OnlyInLongListing,
};

// One entry of a folder listing. The name holds exactly the bytes the server sent, so the
// file can be requested under it; it never contains CR or LF.
struct TListingEntry {
    std::string Name;
    TEntryKind Kind = TEntryKind::Other;
    int64_t Size = -1;  // bytes, as the listing gives them; -1 when it does not
    // Seconds since 1970 in UTC, as far as Precision goes (a listing without a zone is read
    // as UTC); -1 with TTimePrecision::None.
    int64_t Time = -1;
    TTimePrecision Precision = TTimePrecision::None;
    std::string Target;  // where a link points, when the listing says so
    int Mode = -1;       // the permission bits (07777) where the listing gives them, else -1
    TEntryDoubt Doubt = TEntryDoubt::None;

    bool operator==(const TListingEntry&) const = default;
};

// Reads a folder listing in whichever known format it is written: MLSD facts, a Unix long
// listing or a DOS/Windows listing. The formats are tried as a table on every line and the
// one that reads the most lines wins (ties go to the earlier row); lines it cannot read
// are left out. A listing that no format reads yields no entries.
class TListingParser {
  public:
    static std::vector<TListingEntry> Parse(std::string_view listing);

    // The rows of the table; each reads one line or returns false.
    static bool ParseMlsdLine(std::string_view line, TListingEntry& entry);
    static bool ParseUnixLine(std::string_view line, TListingEntry& entry);
    static bool ParseDosLine(std::string_view line, TListingEntry& entry);

    // The time of a long listing's date: "Jan" "31" and "12:00" or "2024". A date without a
    // year is the latest such moment that lies no more than a day after now (listings show
    // the time only for the last half year). False when the fields name no valid date.
    static bool UnixTime(std::string_view month, std::string_view day, std::string_view timeOrYear,
                         int64_t now, TListingEntry& entry);

    // An MLSD listing in ProFTPD's facts (UNIX.owner, UNIX.ownername, UNIX.groupname, on
    // every line, its folder's own "." too; Pure-FTPd and pyftpdlib say UNIX.uid): that
    // server leaves out of MLSD every link it cannot resolve (one to nothing, into a loop or
    // out of the user's root) without a word, while its long listing shows them.
    static bool MayOmitLinks(std::string_view mlsd);
    // The names a link line that could not be split (TEntryDoubt::LinkSplit) may stand for:
    // its text up to each " -> ".
    static std::vector<std::string> LinkNames(std::string_view text);
};
