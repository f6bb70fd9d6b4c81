/*
 * Keeps a person's sites as settings folders: the root folder is the first site, and each
 * subfolder of "sites/" under it is another, named by the SiteName key of its own murno.ini.
 * Sites() rebuilds the list from disk on every call, and Find, CheckedName and the changing
 * methods all go through it, so nothing is cached between calls. A new site gets its name from
 * CheckedName and an ASCII id from NewId; Create then makes the folder and writes the name.
 * Duplicate also copies every non-password setting and the trust files.
 */
#include "sites/TSiteList.h"

#include <QString>
#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "common/EMurnoError.h"
#include "common/Paths.h"
#include "common/TText.h"
#include "common/Texts.h"
#include "settings/SettingKeys.h"
#include "settings/TSettingsFile.h"
#include "settings/TSettingsTable.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* cCfgFile = "murno.ini";
constexpr size_t cMaxNameLength = 100;
// What a duplicate takes along besides the settings: the servers already trusted.
constexpr const char* cTrustFiles[] = {"known_hosts", "trusted-servers.txt"};

// Strips spaces and tabs at both ends only, e.g. " a b\t" gives "a b"; a text of nothing but
// blanks gives an empty string.
std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// configDir must end with a delimiter, since the file name is appended directly; an absent key
// gives an empty name.
std::string StoredName(const std::string& configDir) {
    return TSettingsFile(configDir + cCfgFile)
        .ReadString(SettingKeys::Section, SettingKeys::SiteName, "");
}

// Names match without regard to case, Czech letters included.
std::string Folded(const std::string& name) {
    // Qt case folding covers letters beyond ASCII, so "Š" and "š" fold alike; sorting and matching
    // both compare folded strings.
    return QString::fromStdString(name).toCaseFolded().toStdString();
}

void MakeOwnerOnlyFolder(const std::string& path) {
    std::error_code ec;
    fs::create_directories(fs::u8path(path), ec);
    if (ec) {
        throw EMurnoError(TErrorKind::LocalFile,
                          Texts::Sites::FolderNotCreated(path, ec.message()));
    }
    // Only a creation failure throws; the permission step that follows reports nothing to the
    // caller.
    fs::permissions(fs::u8path(path), fs::perms::owner_all, ec);
}

}  // namespace

// FRoot always ends with a delimiter, so SitesDir() and cCfgFile are joined by plain
// concatenation.
TSiteList::TSiteList(std::string rootConfigDir) : FRoot(IncludeTrailingDelimiter(rootConfigDir)) {}

std::string TSiteList::SitesDir() const {
    return FRoot + "sites/";
}

std::vector<TSite> TSiteList::Sites() const {
    // The first site always has id cFirstId and the root folder; with no stored name it shows the
    // default first-site text.
    const std::string firstName = StoredName(FRoot);
    std::vector<TSite> sites = {
        {cFirstId, firstName.empty() ? Texts::Sites::FirstSiteName : firstName, FRoot}};
    std::vector<TSite> others;
    // Passing ec means a missing "sites/" folder yields no entries instead of throwing, so a
    // person with one site gets a one-element list.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(fs::u8path(SitesDir()), ec)) {
        if (!entry.is_directory()) {
            continue;
        }
        const std::string dir = IncludeTrailingDelimiter(entry.path().string());
        const std::string id = entry.path().filename().string();
        const std::string name = StoredName(dir);
        // A folder with no stored name shows under its id, e.g. "sites/shop/" without SiteName
        // appears as "shop".
        others.push_back({id, name.empty() ? id : name, dir});
    }
    // Only the others are sorted, so the first site stays at index 0 whatever its name.
    std::sort(others.begin(), others.end(),
              [](const TSite& a, const TSite& b) { return Folded(a.Name) < Folded(b.Name); });
    sites.insert(sites.end(), others.begin(), others.end());
    return sites;
}

TSite TSiteList::Find(const std::string& name) const {
    const std::vector<TSite> sites = Sites();
    // The typed name is trimmed and folded, so " SHOP " finds "Shop"; the first match in list
    // order wins.
    const std::string wanted = Folded(Trimmed(name));
    for (const TSite& site : sites) {
        if (Folded(site.Name) == wanted) {
            return site;
        }
    }
    // Joins every name with ", " for the error, e.g. "Web, Blog".
    std::string names;
    for (const TSite& site : sites) {
        names += (names.empty() ? "" : ", ") + site.Name;
    }
    throw EMurnoError(TErrorKind::Settings, Texts::Sites::NoSuchSite(name, names));
}

std::string TSiteList::CheckedName(const std::string& typed, const std::string& except) const {
    const std::string name = Trimmed(typed);
    if (name.empty()) {
        throw EMurnoError(TErrorKind::Settings, Texts::Sites::EmptyName);
    }
    // Rejects bytes below 0x20 and DEL; bytes of multibyte UTF-8 are all 0x80 or more, so accented
    // letters pass.
    if (std::any_of(name.begin(), name.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; })) {
        throw EMurnoError(TErrorKind::Settings, Texts::Sites::ControlInName);
    }
    // The limit counts UTF-8 bytes, so a name of fewer than 100 accented letters can still be too
    // long.
    if (name.size() > cMaxNameLength) {
        throw EMurnoError(TErrorKind::Settings, Texts::Sites::NameTooLong(cMaxNameLength));
    }
    // Skipping the site whose id is `except` lets Rename keep a name or change only its case.
    for (const TSite& site : Sites()) {
        if (site.Id != except && Folded(site.Name) == Folded(name)) {
            throw EMurnoError(TErrorKind::Settings, Texts::Sites::NameTaken(name));
        }
    }
    return name;
}

std::string TSiteList::NewId(const std::string& name) const {
    // Letters and digits of ASCII, the rest one dash: safe in a folder and a unit name.
    // Accents are taken off first, so "Pekařství" becomes "pekarstvi".
    QString plainName;
    // Form KD splits "ř" into "r" plus a combining caron, and dropping non-spacing marks leaves
    // the bare letter.
    for (const QChar c : QString::fromStdString(name).normalized(QString::NormalizationForm_KD)) {
        if (c.category() != QChar::Mark_NonSpacing) {
            plainName += c;
        }
    }
    std::string base;
    // Each run of other characters becomes one dash and none is written at the start: "Moje
    // Pekařství!" gives "moje-pekarstvi-", whose trailing dash the next loop removes.
    for (const char c : TText::LowerAscii(plainName.toStdString())) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (plain) {
            base += c;
        } else if (!base.empty() && base.back() != '-') {
            base += '-';
        }
    }
    while (!base.empty() && base.back() == '-') {
        base.pop_back();
    }
    // A name with no ASCII letter or digit left, such as "!!!", gets the base "web".
    if (base.empty()) {
        base = "web";
    }
    std::string id = base;
    // Numbering starts at 2 and skips the reserved id and existing folders: with "shop" taken,
    // "shop-2", then "shop-3"; a base of "default" always becomes at least "default-2".
    for (int n = 2; id == cFirstId || fs::exists(fs::u8path(SitesDir() + id)); ++n) {
        id = base + "-" + std::to_string(n);
    }
    return id;
}

// The name is checked before anything touches the disk; the folder must exist before its settings
// file is written.
TSite TSiteList::Create(const std::string& name) {
    const std::string checked = CheckedName(name);
    const std::string id = NewId(checked);
    const std::string dir = SitesDir() + id + "/";
    MakeOwnerOnlyFolder(dir);
    TSettingsFile(dir + cCfgFile).WriteString(SettingKeys::Section, SettingKeys::SiteName, checked);
    return {id, checked, dir};
}

TSite TSiteList::Add(const std::string& name) {
    return Create(name);
}

TSite TSiteList::Duplicate(const std::string& from, const std::string& name) {
    const TSite source = Find(from);
    // Reads of the source happen later, inside the batch below, after the copy's folder exists.
    const TSettingsFile original(source.ConfigDir + cCfgFile);
    const TSite copy = Create(name);
    // All copied keys go in one Update batch; Password rows are skipped and empty values not
    // written, so the copy keeps its defaults there.
    TSettingsFile(copy.ConfigDir + cCfgFile).Update([&](TSettingsFile::TBatch& batch) {
        for (const TSettingRow& row : TSettingsTable::Rows()) {
            if (row.Kind == TSettingKind::Password) {
                continue;
            }
            const std::string value = original.ReadString(SettingKeys::Section, row.Key, "");
            if (!value.empty()) {
                batch.WriteString(SettingKeys::Section, row.Key, value);
            }
        }
    });
    // Trust files are copied only when present; a copy error throws after the new site and its
    // settings already exist.
    for (const char* file : cTrustFiles) {
        std::error_code ec;
        if (fs::exists(fs::u8path(source.ConfigDir + file), ec)) {
            fs::copy_file(fs::u8path(source.ConfigDir + file), fs::u8path(copy.ConfigDir + file),
                          ec);
            if (ec) {
                throw EMurnoError(
                    TErrorKind::LocalFile,
                    Texts::Sites::FileNotCopied(source.ConfigDir + file, ec.message()));
            }
        }
    }
    return copy;
}

TSite TSiteList::Rename(const std::string& from, const std::string& name) {
    TSite site = Find(from);
    // Only the stored name changes; the id and folder stay, so units named by id are unaffected.
    site.Name = CheckedName(name, site.Id);
    TSettingsFile(site.ConfigDir + cCfgFile)
        .WriteString(SettingKeys::Section, SettingKeys::SiteName, site.Name);
    return site;
}

void TSiteList::Remove(const std::string& name) {
    const TSite site = Find(name);
    // Refused before anything is deleted, since the first site's folder is the root holding all
    // the others.
    if (site.Id == cFirstId) {
        throw EMurnoError(TErrorKind::Settings, Texts::Sites::FirstSiteStays);
    }
    std::error_code ec;
    fs::remove_all(fs::u8path(site.ConfigDir), ec);
    if (ec) {
        throw EMurnoError(TErrorKind::LocalFile,
                          Texts::Sites::NotRemoved(site.ConfigDir, ec.message()));
    }
}
