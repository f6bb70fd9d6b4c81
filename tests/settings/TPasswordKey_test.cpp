/*
 * Checks the key file murno.key in the config folder, which TdmUtils::ToFish and FromFish pass to
 * TPasswordCodec. The first non-empty encoding creates the file with 19 printable characters and a
 * newline, in mode 0600 whatever the umask, written under a temporary name. After that the file is
 * only read, never rewritten. Its first line is the key, cut to 56 bytes. An empty first line is
 * an error that names the file, and a missing file acts as an empty key when decoding. Unreadable,
 * uncreatable or part-written keys leave no file behind.
 */
#include "settings/TPasswordKey.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <regex>
#include <set>

#include "settings/TPasswordCodec.h"
#include "settings/TdmUtils.h"
#include "support/ErrorOf.h"
#include "support/SecretMatch.h"
#include "support/TTempDir.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;

// Lists every entry, so a leftover temporary file beside the key would show up.
std::set<std::string> FolderEntries(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
        names.insert(e.path().filename().string());
    }
    return names;
}

TEST(TPasswordKey, FirstEncodingCreatesARandomOwnerOnlyKey) {
    TTempDir dir;
    const TdmUtils utils(dir / "cfg", dir / "data");
    EXPECT_EQ(utils.KeyFile(), utils.AppCfgDir() + "murno.key");
    // An empty password encodes to "" without creating the key file.
    EXPECT_EQ(utils.ToFish(""), "");
    EXPECT_FALSE(fs::exists(utils.KeyFile()));

    // The umask is cleared so that mode 0600 must come from the code that creates the file, not
    // from a restrictive umask.
    const mode_t oldMask = ::umask(0);
    const std::string stored = utils.ToFish("Heslo-123");
    ::umask(oldMask);
    const std::string content = ReadFileBytes(utils.KeyFile());
    EXPECT_TRUE(std::regex_match(content, std::regex("[!-~]{19}\n")));
    // Written under a temporary name first; nothing of it is left beside the key.
    EXPECT_EQ(FolderEntries(utils.AppCfgDir()), std::set<std::string>{"murno.key"});
    struct stat st {};
    ASSERT_EQ(::stat(utils.KeyFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // The key is the first 19 characters, without the newline.
    EXPECT_EQ(stored, TPasswordCodec::ToFish("Heslo-123", content.substr(0, 19)));
    EXPECT_TRUE(SameSecret(utils.FromFish(stored), "Heslo-123"));
    utils.ToFish("another");
    EXPECT_EQ(ReadFileBytes(utils.KeyFile()), content);

    TTempDir other;
    // A second profile gets its own random key, not a fixed default.
    TdmUtils(other / "cfg", other / "data").ToFish("x");
    EXPECT_NE(ReadFileBytes(other / "cfg/murno.key"), content);
}

// The key ends at the first CR or LF, the final newline is optional, spaces are kept, and a
// 70-byte line is cut to 56 bytes. The file is never rewritten.
TEST(TPasswordKey, ExistingKeyFileIsUsedAndNeverReplaced) {
    const std::string long70(70, 'L');
    struct {
        std::string Content;
        std::string Key;
    } const cases[] = {
        {"Earlier-Install-Key\n", "Earlier-Install-Key"},
        {"Earlier-Install-Key", "Earlier-Install-Key"},
        {"abc\r\nxyz\r\n", "abc"},
        {"abc\rxyz", "abc"},
        {"abc\nxyz\n", "abc"},
        {" spaced key \n", " spaced key "},
        {long70 + "\n", long70.substr(0, 56)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Key.size());
        TTempDir dir;
        const TdmUtils utils(dir / "cfg", dir / "data");
        WriteFileBytes(utils.KeyFile(), c.Content);
        EXPECT_TRUE(SameSecret(TPasswordKey::Load(utils.KeyFile()), c.Key));
        const std::string stored = utils.ToFish("heslo");
        EXPECT_EQ(stored, TPasswordCodec::ToFish("heslo", c.Key));
        EXPECT_TRUE(SameSecret(utils.FromFish(stored), "heslo"));
        EXPECT_EQ(ReadFileBytes(utils.KeyFile()), c.Content);
    }
}

TEST(TPasswordKey, MissingKeyActsAsEmptyKeyAndAnEmptyKeyFileIsNamed) {
    const std::string storedElsewhere = TPasswordCodec::ToFish("heslo", "Earlier-Install-Key");
    // Each content has an empty first line, even when a key follows on the second line.
    for (const std::string content : {"", "\n", "\r\nkey on the second line\r\n"}) {
        SCOPED_TRACE(content.size());
        TTempDir dir;
        const TdmUtils utils(dir / "cfg", dir / "data");
        WriteFileBytes(utils.KeyFile(), content);
        const std::string named = "Soubor s klíčem hesel „" + utils.KeyFile() +
                                  "“ je prázdný. Smažte ho a zadejte hesla v nastavení znovu.";
        EXPECT_EQ(ErrorOf([&] { utils.ToFish("x"); }), named);
        EXPECT_EQ(ErrorOf([&] { utils.FromFish(storedElsewhere); }), named);
        EXPECT_EQ(ReadFileBytes(utils.KeyFile()), content);
    }

    // With no key file, decoding uses an empty key. Malformed text still gets its decoding error
    // first, an empty stored value gives "", and decoding never creates the file.
    TTempDir dir;
    const TdmUtils utils(dir / "cfg", dir / "data");
    EXPECT_EQ(ErrorOf([&] { utils.FromFish(storedElsewhere); }),
              "Empty passphrase is not allowed in constructor");
    EXPECT_EQ(ErrorOf([&] { utils.FromFish("!!!!"); }), "Invalid stream operation");
    EXPECT_EQ(utils.FromFish(""), "");
    EXPECT_FALSE(fs::exists(utils.KeyFile()));
}

TEST(TPasswordKey, ReportsAKeyFileItCannotReadOrCreate) {
    TTempDir dir;
    const TdmUtils utils(dir / "cfg", dir / "data");
    // A folder at the key's path cannot be opened, which gives the open error for both directions.
    // A parent path that is a regular file gives LoadOrCreate's create error.
    fs::create_directory(utils.KeyFile());
    const std::string unreadable = "Unable to open file \"" + utils.KeyFile() + "\"";
    EXPECT_EQ(ErrorOf([&] { utils.ToFish("x"); }), unreadable);
    EXPECT_EQ(ErrorOf([&] { utils.FromFish("AAAAAAAAAAAA"); }), unreadable);

    WriteFileBytes(dir / "plain", "not a folder");
    const std::string underFile = dir / "plain/murno.key";
    EXPECT_EQ(ErrorOf([&] { TPasswordKey::LoadOrCreate(underFile); }),
              "Unable to create file \"" + underFile + "\"");
}

TEST(TPasswordKey, KeyThatCannotBeWrittenWholeLeavesNoFile) {
    TTempDir dir;
    const TdmUtils utils(dir / "cfg", dir / "data");
    // A full disk, simulated by a file-size limit (root ignores permissions, not limits).
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // SIGXFSZ is ignored so that exceeding the size limit makes the write fail instead of killing
    // the process. The limit and the handler are restored before any check.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 5;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string error = ErrorOf([&] { utils.ToFish("heslo"); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(error, "Unable to create file \"" + utils.KeyFile() + "\"");
    EXPECT_EQ(FolderEntries(utils.AppCfgDir()), std::set<std::string>{});
    // The next attempt, with room, makes a whole key.
    EXPECT_TRUE(SameSecret(utils.FromFish(utils.ToFish("heslo")), "heslo"));
    // 20 bytes is the 19-character key plus the newline.
    EXPECT_EQ(ReadFileBytes(utils.KeyFile()).size(), 20u);
}

}  // namespace
