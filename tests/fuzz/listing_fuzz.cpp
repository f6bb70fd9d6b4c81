// The folder listing a server sends: any bytes, in any of the known formats or none.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "TFuzzCheck.h"
#include "backup/ftp/TListingParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view listing(reinterpret_cast<const char*>(data), size);
    const auto entries = TListingParser::Parse(listing);

    size_t lineEnds = 0;
    for (const char c : listing) {
        lineEnds += c == '\r' || c == '\n' ? 1 : 0;
    }
    TFuzzCheck::That(entries.size() <= lineEnds + 1, "at most one entry per line");
    size_t nameBytes = 0;
    for (const auto& entry : entries) {
        TFuzzCheck::That(!entry.Name.empty(), "no entry without a name");
        TFuzzCheck::That(entry.Name.find_first_of("\r\n") == std::string::npos,
                         "a name holds no line end");
        TFuzzCheck::That(listing.find(entry.Name) != std::string_view::npos,
                         "a name is the server's own bytes");
        nameBytes += entry.Name.size();
    }
    TFuzzCheck::That(nameBytes <= size, "the names are no longer than the listing");

    // Every row of the table on the whole input as one line, line ends included.
    TListingEntry entry;
    TListingParser::ParseMlsdLine(listing, entry);
    TListingParser::ParseUnixLine(listing, entry);
    TListingParser::ParseDosLine(listing, entry);
    return 0;
}
