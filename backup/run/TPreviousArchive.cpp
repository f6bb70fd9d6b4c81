/*
 * Decides at construction whether the recorded base archive can serve an incremental run. Only
 * then does it load the base's zip directory and recorded facts; an empty entry map means a full
 * run. Holds compares one listed file with both the recorded fact and the zip entry, and checks
 * that the entry's data is intact, before naming it as a copy source.
 */
#include "backup/run/TPreviousArchive.h"

#include <sys/stat.h>

#include "backup/archive/TZipDirectory.h"
#include "backup/archive/TZipWriter.h"

namespace {

constexpr std::int64_t cDay = 24 * 60 * 60;

bool IsNonEmptyFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

}  // namespace

TPreviousArchive::TPreviousArchive(const TArchiveRecord& record, const TChoice& choice)
    : FNow(choice.Now) {
    if (!choice.Wanted || choice.FullEvery <= 0 || !record.Base) {
        return;
    }
    const TArchiveRecord::TBase& base = *record.Base;
    // A clock set back is no reason to trust an old full run longer.
    const bool due =
        choice.Now < base.LastFull ||
        choice.Now - base.LastFull >= static_cast<std::int64_t>(choice.FullEvery) * cDay;
    if (base.Site != choice.Site || due || !IsNonEmptyFile(base.Path)) {
        return;
    }
    // A base whose directory reads as empty leaves FEntries empty, so Full() still reports a full
    // run.
    FEntries = TZipDirectory::Read(base.Path);
    FPath = base.Path;
    FLastFull = base.LastFull;
    FListedAt = base.ListedAt;
    FFacts = base.Facts;
}

std::int64_t TPreviousArchive::PrecisionSeconds(TTimePrecision precision) {
    switch (precision) {
        case TTimePrecision::Second:
            return 1;
        case TTimePrecision::Minute:
            return 60;
        case TTimePrecision::Day:
            return cDay;
        case TTimePrecision::None:
            break;
    }
    return 0;
}

bool TPreviousArchive::Holds(const std::string& entryName, const TListingEntry& listed,
                             TArchiveStream::TCopySource& source) const {
    const std::int64_t precision = PrecisionSeconds(listed.Precision);
    // Only second or minute precision can tell two times apart. A listed time later than
    // cListingMargin before the base's listing is refused, since such a time could hide a change
    // made after that listing.
    if (precision == 0 || precision > 60 || listed.Size < 0 || listed.Time < 0 ||
        listed.Time > FListedAt - cListingMargin) {
        return false;
    }
    const auto fact = FFacts.find(entryName);
    const auto entry = FEntries.find(entryName);
    if (fact == FFacts.end() || entry == FEntries.end()) {
        return false;
    }
    const TArchiveRecord::TFact now{static_cast<std::uint64_t>(listed.Size), listed.Time,
                                    precision};
    if (!(fact->second == now) || entry->second.Size != now.Size ||
        !TZipWriter::CanCopy(entry->second) || !TZipDirectory::DataIntact(FPath, entry->second)) {
        return false;
    }
    source = {FPath, entry->second};
    return true;
}
