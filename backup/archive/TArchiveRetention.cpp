/*
 * Selects and removes old files in two ways. Surplus scans a folder for the names that
 * TArchiveName::StampTime reads back for one user, orders them by stamp and returns the oldest
 * beyond the number to keep, without removing anything. RemoveOldArchives relies only on the order
 * of the profile's TArchiveRecord: it removes the oldest archives from disk and saves the
 * shortened record.
 */
#include "backup/archive/TArchiveRetention.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <tuple>

#include "backup/archive/TArchiveName.h"
#include "common/Texts.h"

namespace fs = std::filesystem;

namespace {

struct TFound {
    TLocalTime Stamp;
    std::string Name;

    auto Key() const {
        // The fields are listed in order of significance, so tuple comparison gives time order;
        // equal stamps fall back to the name, which keeps the order fixed.
        return std::tie(Stamp.Year, Stamp.Month, Stamp.Day, Stamp.Hour, Stamp.Minute, Stamp.Second,
                        Name);
    }
};

}  // namespace

std::vector<std::string> TArchiveRetention::Surplus(const std::string& folder,
                                                    const std::string& user,
                                                    const std::string& extension, int keep,
                                                    const std::string& current,
                                                    const TRegionalSettings& rs) {
    if (keep <= 0) {
        return {};
    }
    std::vector<TFound> found;
    bool currentThere = false;
    std::error_code error;
    // An error ends the scan, but the files found before it still count.
    for (fs::directory_iterator it(fs::u8path(folder), error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        // A link could point at anything; only plain files of the folder itself count.
        std::error_code unknown;
        if (it->is_symlink(unknown) || !it->is_regular_file(unknown)) {
            continue;
        }
        const std::optional<TLocalTime> stamp = TArchiveName::StampTime(name, user, extension, rs);
        if (!stamp) {
            continue;
        }
        // The current file is never a candidate, but it takes one of the keep places.
        if (name == current) {
            currentThere = true;
        } else {
            found.push_back({*stamp, name});
        }
    }
    // For example, keep 3 with the current file present and five others gives others 2, so the
    // three oldest are returned.
    const size_t others = static_cast<size_t>(keep) - (currentThere ? 1 : 0);
    if (found.size() <= others) {
        return {};
    }
    std::sort(found.begin(), found.end(),
              [](const TFound& a, const TFound& b) { return a.Key() < b.Key(); });
    std::vector<std::string> surplus;
    const fs::path dir = fs::u8path(folder);
    for (size_t i = 0; i < found.size() - others; ++i) {
        surplus.push_back((dir / fs::u8path(found[i].Name)).string());
    }
    return surplus;
}

void TArchiveRetention::RemoveOldArchives(TReporter& reporter, TArchiveRecord& record, int keep) {
    std::vector<TArchiveRecord::TArchive> kept;
    for (const TArchiveRecord::TArchive& archive : record.Archives) {
        std::error_code error;
        const fs::path path = fs::u8path(archive.Path);
        // symlink_status keeps a link from being followed. When file_size fails it returns -1 as
        // an unsigned value, which passes the size test but not the !error test.
        if (fs::is_regular_file(fs::symlink_status(path, error)) &&
            fs::file_size(path, error) > 0 && !error) {
            kept.push_back(archive);
        }
    }
    std::vector<TArchiveRecord::TArchive> left;
    // Archives are kept oldest first, so the first `surplus` entries are the ones to remove.
    const std::size_t surplus = keep > 0 && kept.size() > static_cast<std::size_t>(keep)
                                    ? kept.size() - static_cast<std::size_t>(keep)
                                    : 0;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i >= surplus) {
            left.push_back(kept[i]);
            continue;
        }
        std::error_code error;
        if (fs::remove(fs::u8path(kept[i].Path), error)) {
            reporter.WriteLine(Texts::Backup::OldArchiveRemoved(kept[i].Path));
        } else {
            reporter.WriteLine(Texts::Backup::OldArchiveNotRemoved(kept[i].Path, error.message()));
            left.push_back(kept[i]);
        }
    }
    record.Archives = std::move(left);
    (void)record.Save();  // without it the next run decides on the same archives again
}
