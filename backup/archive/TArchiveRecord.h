#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

// What a profile knows of the archives it wrote and checked, kept in one file in its settings
// folder ("archives.txt", rewritten whole and atomically): each archive in the order it was
// written, and for the newest one the facts of the listing it was built from, by entry name,
// with which the next run of the same site may copy unchanged entries instead of fetching
// them again. A file that is missing or does not read is an empty record: every archive is
// then unknown, and the next run a full one.
class TArchiveRecord {
  public:
    struct TArchive {
        std::int64_t WrittenAt = 0;  // UTC seconds
        std::string Path;
    };
    // A listed file: its size, the server's time and that time's precision in seconds
    // (0: the listing gave no time).
    struct TFact {
        std::uint64_t Size = 0;
        std::int64_t Time = -1;
        std::int64_t Precision = 0;
        bool operator==(const TFact&) const = default;
    };
    struct TBase {
        std::string Site;                    // SiteKey() of the run that wrote it
        std::string Path;                    // the archive
        std::int64_t ListedAt = 0;           // UTC seconds when its walk began
        std::int64_t LastFull = 0;           // UTC seconds of the site's last full run
        std::map<std::string, TFact> Facts;  // by entry name
    };

    explicit TArchiveRecord(std::string settingsFolder);

    // The site an archive is of: address, user and web folder.
    static std::string SiteKey(const std::string& address, const std::string& user,
                               const std::string& folder);

    void Load();
    // False when the file could not be written; the old one then stays whole.
    bool Save() const;
    std::string FilePath() const;

    std::vector<TArchive> Archives;  // oldest first
    std::optional<TBase> Base;

  private:
    std::string FFolder;
};
