/*
 * Keeps the profile's archive record in a text file: a header line, then tab-separated "archive",
 * "base" and "fact" lines, each with its free-form name or path as the last field. Load reads all
 * or nothing, and Save writes the whole file through TAtomicFile::Replace with mode 0600.
 */
#include "backup/archive/TArchiveRecord.h"

#include <charconv>
#include <sstream>
#include <string_view>

#include "common/Paths.h"
#include "common/TAtomicFile.h"
#include "settings/TFileContent.h"

namespace {

constexpr std::string_view cHeader = "murno-archives 1";

bool Number(std::string_view text, std::int64_t& value) {
    // The whole text must be a number, so an empty field or trailing characters fail; a leading
    // minus is accepted.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

// The first `count` tab-separated fields of a line, then the rest of it (a name or a path,
// which may itself hold tabs).
bool Split(std::string_view line, std::size_t count, std::vector<std::string_view>& fields) {
    // fields[0] is the line's tag: "archive\t17\tp" with count 2 gives "archive", "17" and "p".
    // Fewer tabs than count, or an empty rest, fails.
    fields.clear();
    for (std::size_t i = 0; i < count; ++i) {
        const auto tab = line.find('\t');
        if (tab == std::string_view::npos) {
            return false;
        }
        fields.push_back(line.substr(0, tab));
        line.remove_prefix(tab + 1);
    }
    fields.push_back(line);
    return !line.empty();
}

std::string Hex(const std::string& bytes) {
    // Two lowercase digits per byte, high half first, so a newline byte gives "0a". The key
    // therefore never holds the tabs or newlines that split the file.
    static constexpr char cDigits[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char c : bytes) {
        hex += cDigits[c >> 4];
        hex += cDigits[c & 15];
    }
    return hex;
}

}  // namespace

TArchiveRecord::TArchiveRecord(std::string settingsFolder) : FFolder(std::move(settingsFolder)) {}

std::string TArchiveRecord::FilePath() const {
    return IncludeTrailingDelimiter(FFolder) + "archives.txt";
}

std::string TArchiveRecord::SiteKey(const std::string& address, const std::string& user,
                                    const std::string& folder) {
    // Hexadecimal: the parts may hold any byte, the key none that the file gives meaning to.
    return Hex(address + '\n' + user + '\n' + folder);
}

void TArchiveRecord::Load() {
    // Both members are cleared first, so every early return leaves an empty record; a read that
    // throws counts as a missing file.
    Archives.clear();
    Base.reset();
    std::string content;
    try {
        if (!TFileContent::ReadIfExists(FilePath(), content)) {
            return;
        }
    } catch (const std::exception&) {
        return;
    }
    std::istringstream lines(content);
    std::string line;
    if (!std::getline(lines, line) || line != cHeader) {
        return;
    }
    std::vector<std::string_view> f;
    // Lines go into locals and reach the members only when every line has been read.
    std::vector<TArchive> archives;
    std::optional<TBase> base;
    while (std::getline(lines, line)) {
        std::int64_t a = 0;
        std::int64_t b = 0;
        std::int64_t c = 0;
        if (line.starts_with("archive\t") && Split(line, 2, f) && Number(f[1], a)) {
            archives.push_back({a, std::string(f[2])});
        } else if (line.starts_with("base\t") && Split(line, 4, f) && Number(f[2], a) &&
                   Number(f[3], b)) {
            // A later base line replaces an earlier one together with its facts.
            base = TBase{std::string(f[1]), std::string(f[4]), a, b, {}};
        } else if (line.starts_with("fact\t") && base && Split(line, 4, f) && Number(f[1], a) &&
                   Number(f[2], b) && Number(f[3], c) && a >= 0) {
            // Fact lines count only after a base line. A negative size fails the line before the
            // cast to unsigned, and a repeated name keeps the last line's fact.
            base->Facts[std::string(f[4])] = {static_cast<std::uint64_t>(a), b, c};
        } else {
            return;  // a record that does not read is no record
        }
    }
    Archives = std::move(archives);
    Base = std::move(base);
}

bool TArchiveRecord::Save() const {
    std::string text(cHeader);
    text += '\n';
    for (const TArchive& a : Archives) {
        text += "archive\t" + std::to_string(a.WrittenAt) + '\t' + a.Path + '\n';
    }
    if (Base) {
        // The field order (site, listing time, last full run, path) is the order Load reads back.
        text += "base\t" + Base->Site + '\t' + std::to_string(Base->ListedAt) + '\t' +
                std::to_string(Base->LastFull) + '\t' + Base->Path + '\n';
        for (const auto& [name, fact] : Base->Facts) {
            text += "fact\t" + std::to_string(fact.Size) + '\t' + std::to_string(fact.Time) + '\t' +
                    std::to_string(fact.Precision) + '\t' + name + '\n';
        }
    }
    return TAtomicFile::Replace(FilePath(), text, 0600);
}
