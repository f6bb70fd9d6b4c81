#include "settings/TPasswordKey.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "common/EMurnoError.h"
#include "common/TExclusiveFile.h"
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

// False when the file could not be made; an existing file counts as success.
bool CreateKeyFile(const std::string& keyFile) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(keyFile).parent_path(), ignored);
    TExclusiveFile file;
    const TExclusiveFile::TResult created = file.Create(keyFile, 0600);
    if (created != TExclusiveFile::TResult::Created) {
        return created == TExclusiveFile::TResult::Exists;
    }
    std::string line;
    bool ok = RandomKey(line);
    if (ok) {
        line += '\n';
        ok = file.WriteDurablyAndClose(line);
    }
    OPENSSL_cleanse(line.data(), line.size());
    if (!ok) {
        file.Discard();
    }
    return ok;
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
    return key;
}

std::string TPasswordKey::LoadOrCreate(const std::string& keyFile) {
    std::error_code ec;
    const bool present = std::filesystem::exists(std::filesystem::symlink_status(keyFile, ec));
    if (!present && !CreateKeyFile(keyFile)) {
        throw EMurnoError("Unable to create file \"" + keyFile + "\"");
    }
    return Load(keyFile);
}
