/*
 * Resolves the configuration and data folders, creates them, and derives the settings-file and
 * key-file paths from them. Both constructors end in DataModuleCreate, which adds the trailing
 * delimiters before any path is joined. The remaining helpers build on those paths: the archive
 * file name, home expansion, and password encoding through the key file.
 */
#include "settings/TdmUtils.h"

#include <QDir>
#include <QStandardPaths>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "common/EMurnoError.h"
#include "common/Paths.h"
#include "common/Texts.h"
#include "settings/TLocalTime.h"
#include "settings/TPasswordCodec.h"
#include "settings/TPasswordKey.h"
#include "settings/TTextFormat.h"

namespace {

constexpr const char* cAppTitle = "murno";  // names the configuration folder
constexpr const char* cAppName = "Murno";   // names the data folder
constexpr const char* cCfgFile = "murno.ini";
constexpr const char* cKeyFile = "murno.key";

std::string ExecutableDir() {
    std::error_code ec;
    // Finds the executable's folder through /proc/self/exe; any failure gives an empty string.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : exe.parent_path().string();
}

std::string StandardConfigDir() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Without a standard config location, the executable's folder is used as it is, without the
    // murno subfolder.
    if (base.isEmpty()) {
        return IncludeTrailingDelimiter(ExecutableDir());
    }
    return IncludeTrailingDelimiter(QDir::toNativeSeparators(base).toStdString()) + cAppTitle;
}

std::string StandardDataDir() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to the home folder when the platform reports no documents folder.
    if (base.isEmpty()) {
        base = QDir::homePath();
    }
    return IncludeTrailingDelimiter(QDir::toNativeSeparators(base).toStdString()) + cAppName;
}

void CreateFolderIgnoringResult(const std::string& path) {
    std::error_code ignored;
    // Errors are swallowed through the error_code overload, so construction does not fail on a
    // folder that cannot be made.
    std::filesystem::create_directories(std::filesystem::u8path(path), ignored);
}

}  // namespace

TdmUtils::TdmUtils() {
    DataModuleCreate(StandardConfigDir(), StandardDataDir());
}

TdmUtils::TdmUtils(const std::string& appCfgDir, const std::string& appDataDir) {
    DataModuleCreate(appCfgDir, appDataDir);
}

TdmUtils TdmUtils::WithConfigDir(const std::string& appCfgDir) {
    if (appCfgDir.empty()) {
        return TdmUtils();
    }
    // Made absolute once: the paths must not change meaning with the working folder.
    std::error_code ec;
    // If making the path absolute fails, the path is kept exactly as given.
    const auto absolute = std::filesystem::absolute(std::filesystem::u8path(appCfgDir), ec);
    return TdmUtils(ec ? appCfgDir : absolute.string(), StandardDataDir());
}

void TdmUtils::DataModuleCreate(const std::string& appCfgDir, const std::string& appDataDir) {
    // The delimiter is added first, so FAppCfgFile and KeyFile() are plain concatenations.
    FAppCfgDir = IncludeTrailingDelimiter(appCfgDir);
    CreateFolderIgnoringResult(FAppCfgDir);
    FAppCfgFile = FAppCfgDir + cCfgFile;
    FAppDataDir = IncludeTrailingDelimiter(appDataDir);
    CreateFolderIgnoringResult(FAppDataDir);
}

std::string TdmUtils::KeyFile() const {
    return FAppCfgDir + cKeyFile;
}

bool TdmUtils::IsValidFileName(const std::string& FileName) {
    // Rejects empty names and any of these nine characters, which include both path delimiters.
    constexpr std::string_view InvalidCharacters = "\"*/:<>?\\|";
    return !FileName.empty() && FileName.find_first_of(InvalidCharacters) == std::string::npos;
}

std::string TdmUtils::ExpandHome(const std::string& folder) {
    // Only "~" alone or a leading "~/" is expanded: "~/b" becomes the home folder followed by
    // "/b", while "~user/x" and "a/~" come back unchanged.
    if (folder != "~" && folder.rfind("~/", 0) != 0) {
        return folder;
    }
    return QDir::homePath().toStdString() + folder.substr(1);
}

std::string TdmUtils::GetFileName(const TRegionalSettings& rs) const {
    return TTextFormat::ArchiveStamp(rs, TLocalTime::Now());
}

std::string TdmUtils::ToFish(const std::string& what) const {
    if (what.empty()) {
        return {};
    }
    // LoadOrCreate lets the first stored password create the key file; empty input never touches
    // the key.
    return TPasswordCodec::ToFish(what, TPasswordKey::LoadOrCreate(KeyFile()));
}

std::string TdmUtils::FromFish(const std::string& what) const {
    if (what.empty()) {
        return {};
    }
    // No key file yet means no password was ever stored here: decode under the empty key.
    return TPasswordCodec::FromFish(what, TPasswordKey::Load(KeyFile()));
}

std::string TdmUtils::StoredPassword(const std::string& key, const std::string& stored) const {
    if (stored.empty()) {
        return {};
    }
    // The key is loaded outside the try, so an unreadable key file raises its own error rather
    // than the key-mismatch text.
    const std::string passphrase = TPasswordKey::Load(KeyFile());  // its own failures pass on
    std::string clear;
    try {
        clear = TPasswordCodec::FromFish(stored, passphrase);
    } catch (const EMurnoError&) {
        clear.clear();  // undecodable under this key: the same verdict as decoding to nothing
    }
    // This message names the setting, the key file and the settings file together.
    if (clear.empty()) {
        throw EMurnoError(TErrorKind::Settings,
                          Texts::Settings::KeyDoesNotFit(key, KeyFile(), FAppCfgFile));
    }
    return clear;
}
