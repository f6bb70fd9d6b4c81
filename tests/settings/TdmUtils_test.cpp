/*
 * Tests where TdmUtils puts its folders and how it checks file names. With no arguments, the
 * config folder comes from XDG_CONFIG_HOME and the data folder from the desktop's Documents folder
 * under HOME. Both folders are created, but neither the ini file nor the key file is. With
 * explicit folders, a missing trailing slash is added and both are created.
 */
#include "settings/TdmUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/TTempDir.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;

TEST(TdmUtils, FoldersFollowTheUsersStandardLocations) {
    // The first case has no user-dirs.dirs, so the plain Documents folder is expected. The second
    // relocates it with a $HOME-relative entry, which has to be expanded against HOME.
    struct {
        const char* UserDirs;  // the desktop's user-dirs.dirs, or nullptr
        const char* Documents;
    } const cases[] = {
        {nullptr, "Documents"},
        {"XDG_DOCUMENTS_DIR=\"$HOME/Dokumenty\"\n", "Dokumenty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Documents);
        TTempDir dir;
        const std::string home = dir / "home";
        // Only home is created by the test, so in the first case this nested path must be created
        // by TdmUtils itself.
        const std::string config = dir / "home/deep/config";
        fs::create_directory(home);
        if (c.UserDirs != nullptr) {
            WriteFileBytes(config + "/user-dirs.dirs", c.UserDirs);
        }
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);

        // The object is built only after both variables are set, so it sees this case's folders.
        const TdmUtils utils;
        EXPECT_EQ(utils.AppCfgDir(), config + "/murno/");
        EXPECT_EQ(utils.AppCfgFile(), config + "/murno/murno.ini");
        EXPECT_EQ(utils.AppDataDir(), home + "/" + c.Documents + "/Murno/");
        EXPECT_TRUE(fs::is_directory(utils.AppCfgDir()));
        EXPECT_TRUE(fs::is_directory(utils.AppDataDir()));
        EXPECT_FALSE(fs::exists(utils.AppCfgFile()));
        EXPECT_FALSE(fs::exists(utils.KeyFile()));
    }
}

TEST(TdmUtils, ExplicitFoldersGetTheirDelimiterAndAreCreated) {
    TTempDir dir;
    // The config path has no trailing slash and the data path has one; both come back with exactly
    // one.
    const TdmUtils utils(dir / "a/cfg", dir / "b/data/");
    EXPECT_EQ(utils.AppCfgDir(), dir / "a/cfg/");
    EXPECT_EQ(utils.AppCfgFile(), dir / "a/cfg/murno.ini");
    EXPECT_EQ(utils.AppDataDir(), dir / "b/data/");
    EXPECT_TRUE(fs::is_directory(dir / "a/cfg"));
    EXPECT_TRUE(fs::is_directory(dir / "b/data"));
    EXPECT_FALSE(fs::exists(utils.AppCfgFile()));
}

// Refused are the empty name and any name containing one of the nine characters Windows reserves.
// Dots, spaces, tabs, non-ASCII letters and device names such as CON are accepted.
TEST(TdmUtils, IsValidFileName) {
    struct {
        const char* Name;
        bool Valid;
    } const cases[] = {
        {"", false},          {"index.php", true}, {"a\"b", false},     {"a*b", false},
        {"a/b", false},       {"a:b", false},      {"a<b", false},      {"a>b", false},
        {"a?b", false},       {"a\\b", false},     {"a|b", false},      {"|", false},
        {"záloha.sql", true}, {" ", true},         {".", true},         {"..", true},
        {"a\tb", true},       {"CON", true},       {".htaccess", true}, {"trailing.", true},
        {"x/", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TdmUtils::IsValidFileName(c.Name), c.Valid) << '"' << c.Name << '"';
    }
}

}  // namespace
