#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "backup/archive/TArchiveRecord.h"
#include "backup/archive/TArchiveStream.h"
#include "backup/ftp/TListingParser.h"

// The archive a run may copy unchanged files from: the newest one this profile wrote and
// checked for the same site, unless the run is to be a full one (reuse off, a full run asked
// for, FullEvery days since the last one, or a base that is missing, of another site or
// does not read).
class TPreviousArchive {
  public:
    struct TChoice {
        bool Wanted = true;    // Incremental on and no full run asked for
        int FullEvery = 7;     // days; 0: every run full
        std::string Site;      // TArchiveRecord::SiteKey of this run
        std::int64_t Now = 0;  // UTC seconds
    };

    TPreviousArchive(const TArchiveRecord& record, const TChoice& choice);

    // Whether this run downloads everything.
    bool Full() const { return FEntries.empty(); }
    // When the last full run of the site was, counting this run.
    std::int64_t LastFull() const { return Full() ? FNow : FLastFull; }

    // Whether the base holds the listed file unchanged under entryName: the same size and
    // the same time of a minute's precision or better, not within two minutes of the base's
    // listing, and an entry whose data read back whole. Then source names that entry.
    bool Holds(const std::string& entryName, const TListingEntry& listed,
               TArchiveStream::TCopySource& source) const;

    // A listing's time precision in seconds (0: no time), as the record keeps it.
    static std::int64_t PrecisionSeconds(TTimePrecision precision);

    // Within this much of the base's listing a listed time does not tell a change apart.
    static constexpr std::int64_t cListingMargin = 120;

  private:
    std::string FPath;
    std::int64_t FNow = 0;
    std::int64_t FLastFull = 0;
    std::int64_t FListedAt = 0;
    std::map<std::string, TArchiveRecord::TFact> FFacts;
    std::map<std::string, TZipEntry> FEntries;
};
