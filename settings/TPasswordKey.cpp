#include "settings/TPasswordKey.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/EMurnoError.h"
#include "common/TAtomicFile.h"
#include "common/Texts.h"
#include "settings/TBlowfish.h"
#include "settings/TFileContent.h"

namespace {

constexpr char cFirstPrintable = '!';  // blanks are left out: they vanish when copied by hand
constexpr unsigned cPrintableCount = '~' - '!' + 1;

// Uniform over the printable characters: bytes that would favour the first ones are drawn
// again.
bool RandomKey(std::string& key) {
    constexpr unsigned cUsable = 256 / cPrintableCount * cPrintableCount;
    while (key.size() < TPasswordKey::cGeneratedLength) {
        unsigned char pool[64];
        if (RAND_bytes(pool, sizeof pool) != 1) {
            return false;
        }
        for (unsigned char b : pool) {
            if (b < cUsable && key.size() < TPasswordKey::cGeneratedLength) {
                key += static_cast<char>(cFirstPrintable + b % cPrintableCount);
            }
        }
        OPENSSL_cleanse(pool, sizeof pool);
    }
    return true;
}

// A hidden name beside the key file, unique to this attempt.
std::string TempName(const std::string& keyFile) {
    unsigned char salt[6];
    std::string suffix;
    if (RAND_bytes(salt, sizeof salt) == 1) {
        static constexpr char cHex[] = "0123456789abcdef";
        for (unsigned char b : salt) {
            suffix += cHex[b >> 4];
            suffix += cHex[b & 0x0F];
        }
    }
    const std::filesystem::path path(keyFile);
    return (path.parent_path() / ("." + path.filename().string() + ".new-" + suffix)).string();
}

// False when the file could not be made; an existing file counts as success. The key is
// written whole under a temporary name first and then linked into place, which fails rather
// than replace a key another process made meanwhile: a reader never sees a half-written key.
bool CreateKeyFile(const std::string& keyFile) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(keyFile).parent_path(), ignored);
    std::string line;
    if (!RandomKey(line)) {
        return false;
    }
    line += '\n';
    const std::string temp = TempName(keyFile);
    const bool written = TAtomicFile::Replace(temp, line, 0600);
    OPENSSL_cleanse(line.data(), line.size());
    if (!written) {
        return false;
    }
    std::error_code linked;
    std::filesystem::create_hard_link(temp, keyFile, linked);
    std::filesystem::remove(temp, ignored);
    return !linked || linked == std::errc::file_exists;
}

}  // namespace

std::string TPasswordKey::Load(const std::string& keyFile) {
    std::string content;
    if (!TFileContent::ReadIfExists(keyFile, content)) {
        return {};
    }
    const size_t lineEnd = content.find_first_of("\r\n");
    std::string key = content.substr(0, std::min(lineEnd, TBlowfish::cMaxKeyLength));
    OPENSSL_cleanse(content.data(), content.size());
    if (key.empty()) {
        // Named, so the user knows which file to remove; no password can be coded without it.
        throw EMurnoError(TErrorKind::Settings, Texts::Settings::EmptyKeyFile(keyFile));
    }
    return key;
}

std::string TPasswordKey::LoadOrCreate(const std::string& keyFile) {
    std::error_code ec;
    const bool present = std::filesystem::exists(std::filesystem::symlink_status(keyFile, ec));
    if (!present && !CreateKeyFile(keyFile)) {
        throw EMurnoError(TErrorKind::LocalFile, Texts::Settings::UnableToCreateFile(keyFile));
    }
    return Load(keyFile);
}
