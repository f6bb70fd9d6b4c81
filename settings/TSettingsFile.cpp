/*
 * Keeps an INI file in memory as ordered sections of ordered entries and comment lines, so a
 * rewrite puts every line back where it was. The constructor parses the text once, and reads
 * search that list. Each write goes through Update, where a TBatch calls Store on the list and
 * UpdateFile then lays the whole list out again. UpdateFile takes the folder's writers' lock,
 * clears leftover temporary copies and passes the text to TAtomicFile::Replace with owner-only
 * mode.
 */
#include "settings/TSettingsFile.h"

#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "common/EMurnoError.h"
#include "common/TAtomicFile.h"
#include "common/TFolderLock.h"
#include "common/TText.h"
#include "common/Texts.h"
#include "settings/TFileContent.h"
#include "settings/TIntegerText.h"

namespace {

// The file may hold a password's stored form, so it is readable by its owner only.
constexpr mode_t cNewFileMode = 0600;

// Tabs, CR and other control bytes count as blank. The unsigned cast keeps UTF-8 bytes (0x80 and
// up) from reading as negative and being trimmed.
bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= 0x20;
}

std::string Trim(const std::string& s) {
    size_t first = 0;
    size_t last = s.size();
    while (first < last && IsBlank(s[first])) {
        ++first;
    }
    while (last > first && IsBlank(s[last - 1])) {
        --last;
    }
    return s.substr(first, last - first);
}

// Only a semicolon first on the trimmed line marks a comment; a semicolon later in a value stays
// part of the value.
bool IsComment(const std::string& line) {
    return !line.empty() && line[0] == ';';
}

// A rewrite takes milliseconds; a temporary copy this old belongs to no live writer, even
// one that does not take the folder's lock.
constexpr auto cStaleAfter = std::chrono::minutes(1);

// Temporary copies are named "." + file name + "." + six letters or digits (mkostemp).
bool IsOwnTempCopy(const std::string& name, const std::string& fileName) {
    // For fileName "settings.ini", ".settings.ini.a1B2c3" matches: the prefix ".settings.ini."
    // followed by exactly six ASCII letters or digits.
    const std::string prefix = "." + fileName + ".";
    return name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0 &&
           std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) {
                           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                                  (c >= 'A' && c <= 'Z');
                       });
}

// Failures are ignored: a copy that cannot be removed does no harm beyond its space. While the
// writers' lock on the folder is held, every copy found belongs to a writer that was killed.
void RemoveStaleTempCopies(const std::filesystem::path& file, bool writersLocked) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    const std::string fileName = file.filename().string();
    const auto now = fs::file_time_type::clock::now();
    // An error opening or advancing the folder ends the scan quietly. entryError is fresh for each
    // entry, so a failing entry skips only itself.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code entryError;
        if (IsOwnTempCopy(it->path().filename().string(), fileName) &&
            it->is_regular_file(entryError) &&
            (writersLocked || now - it->last_write_time(entryError) > cStaleAfter) && !entryError) {
            fs::remove(it->path(), entryError);
        }
    }
}

}  // namespace

TSettingsFile::TSettingsFile(const std::string& fileName) : FFileName(fileName) {
    static constexpr std::string_view cByteOrderMark = "\xEF\xBB\xBF";
    std::string text;
    if (TFileContent::ReadIfExists(FFileName, text)) {
        // Some editors put a byte order mark first; it would hide the first section.
        const size_t skip = text.starts_with(cByteOrderMark) ? cByteOrderMark.size() : 0;
        Parse(text.substr(skip));
    }
}

// The first comment before any section opens a comment section, and lines up to the first header
// become its entries, so Layout writes them back in the same place. Blank lines are dropped, as is
// text before any section that is not a comment.
void TSettingsFile::Parse(const std::string& text) {
    TSection* current = nullptr;
    for (const std::string& raw : TText::SplitLines(text)) {
        const std::string line = Trim(raw);
        if (line.empty()) {
            continue;
        }
        if (IsComment(line) && current == nullptr) {
            FSections.push_back({line, true, {}});
            // current is taken again after every push_back to FSections, since the vector may move
            // its sections and leave an older pointer dangling.
            current = &FSections.back();
            continue;
        }
        // The name keeps its inner blanks, so "[ Main ]" names " Main ".
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            FSections.push_back({line.substr(1, line.size() - 2), false, {}});
            current = &FSections.back();
        } else if (current != nullptr) {
            if (IsComment(line)) {
                current->Entries.push_back({line, "", true});
            } else {
                const size_t eq = line.find('=');
                if (eq == std::string::npos) {
                    current->Entries.push_back({"", line, false});
                } else {
                    // Key and value are trimmed separately, so "Key = v" reads as "Key=v". Only
                    // the first "=" splits, so a value may contain more of them.
                    current->Entries.push_back(
                        {Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)), false});
                }
            }
        }
    }
}

size_t TSettingsFile::FindSection(const std::string& name) const {
    for (size_t i = 0; !name.empty() && i < FSections.size(); ++i) {
        if (!FSections[i].Comment && TText::SameNoCase(FSections[i].Name, name)) {
            return i;
        }
    }
    return std::string::npos;
}

size_t TSettingsFile::FindEntry(const TSection& section, const std::string& key) {
    for (size_t i = 0; !key.empty() && i < section.Entries.size(); ++i) {
        const TEntry& e = section.Entries[i];
        if (!e.Comment && TText::SameNoCase(e.Key, key)) {
            return i;
        }
    }
    return std::string::npos;
}

std::string TSettingsFile::ReadString(const std::string& section, const std::string& key,
                                      const std::string& defaultValue) const {
    const size_t s = FindSection(section);
    const size_t e = s == std::string::npos ? s : FindEntry(FSections[s], key);
    if (e == std::string::npos) {
        return defaultValue;
    }
    const std::string& v = FSections[s].Entries[e].Value;
    // Only one matching pair is removed: 'a' gives a, while "a' is returned whole.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        return v.substr(1, v.size() - 2);
    }
    return v;
}

int TSettingsFile::ReadInteger(const std::string& section, const std::string& key,
                               int defaultValue) const {
    int value = 0;
    // A missing key reads as empty text and goes through TryParse like stored text. defaultValue
    // answers whenever TryParse fails.
    return TIntegerText::TryParse(ReadString(section, key, ""), value) ? value : defaultValue;
}

void TSettingsFile::Store(const std::string& section, const std::string& key,
                          const std::string& value) {
    if (section.empty() || key.empty()) {
        return;
    }
    // A new section or entry goes at the end. An existing one keeps its place and the spelling of
    // its name, and only the value changes.
    size_t s = FindSection(section);
    if (s == std::string::npos) {
        FSections.push_back({section, false, {}});
        s = FSections.size() - 1;
    }
    std::vector<TEntry>& entries = FSections[s].Entries;
    const size_t e = FindEntry(FSections[s], key);
    if (e == std::string::npos) {
        entries.push_back({key, value, false});
    } else {
        entries[e].Value = value;
    }
}

void TSettingsFile::WriteString(const std::string& section, const std::string& key,
                                const std::string& value) {
    Update([&](TBatch& batch) { batch.WriteString(section, key, value); });
}

void TSettingsFile::WriteInteger(const std::string& section, const std::string& key, int value) {
    WriteString(section, key, std::to_string(value));
}

void TSettingsFile::Update(const std::function<void(TBatch&)>& change) {
    // The copy is taken before any Store, so a throw from a half-done change or from UpdateFile
    // undoes every store of the batch.
    const std::vector<TSection> before = FSections;
    try {
        TBatch batch(*this);
        change(batch);
        UpdateFile();
    } catch (...) {
        FSections = before;
        throw;
    }
}

void TSettingsFile::TBatch::WriteString(const std::string& section, const std::string& key,
                                        const std::string& value) {
    FFile.Store(section, key, value);
}

void TSettingsFile::TBatch::WriteInteger(const std::string& section, const std::string& key,
                                         int value) {
    FFile.Store(section, key, std::to_string(value));
}

// Values come back without added quotes or spaces around "=", so "key = 'v'" is written as
// "key='v'"; lines end in CRLF.
std::string TSettingsFile::Layout() const {
    static constexpr const char* cLineEnd = "\r\n";
    std::string text;
    for (size_t i = 0; i < FSections.size(); ++i) {
        const TSection& s = FSections[i];
        text += s.Comment ? s.Name : "[" + s.Name + "]";
        text += cLineEnd;
        for (const TEntry& e : s.Entries) {
            text += e.Comment ? e.Key : e.Key + "=" + e.Value;
            text += cLineEnd;
        }
        // Leading comments stay glued to the section they introduce.
        if (i + 1 < FSections.size() && !s.Comment) {
            text += cLineEnd;
        }
    }
    return text;
}

void TSettingsFile::UpdateFile() const {
    // A bare file name has an empty parent path. No folder is then created, and the lock and the
    // cleanup use the current folder.
    const std::filesystem::path folder = std::filesystem::path(FFileName).parent_path();
    std::error_code ec;
    if (!folder.empty()) {
        std::filesystem::create_directories(folder, ec);
    }
    // The lock object lives until UpdateFile returns, covering both cleanup and replace. Only when
    // Held() reports the lock are copies removed regardless of age.
    const TFolderLock writers(folder.empty() ? std::string(".") : folder.string());
    RemoveStaleTempCopies(FFileName, writers.Held());
    if (ec || !TAtomicFile::Replace(FFileName, Layout(), cNewFileMode)) {
        throw EMurnoError(TErrorKind::LocalFile, Texts::Settings::UnableToCreateFile(FFileName));
    }
}
