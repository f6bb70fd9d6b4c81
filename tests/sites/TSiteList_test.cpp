/*
 * Tests TSiteList, which manages several backup sites under one root settings folder. The root
 * itself is listed first, with a fixed id and a default name. Added sites get their own 0700
 * folders under sites/<id>/, with their name stored in their own ini. The tests cover ASCII,
 * unique ids, lookup by name regardless of case, name checks with their messages, duplicating
 * without secrets, renaming without moving the folder, and removing an added site's folder.
 */
#include "sites/TSiteList.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/EMurnoError.h"
#include "settings/SettingKeys.h"
#include "settings/TSettingsFile.h"
#include "support/ErrorOf.h"
#include "support/TTempDir.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;

std::string Stored(const std::string& configDir, const char* key) {
    return TSettingsFile(configDir + "murno.ini").ReadString(SettingKeys::Section, key, "<none>");
}

// Collects the names in listing order so a whole list can be compared at once.
std::vector<std::string> Names(const TSiteList& list) {
    std::vector<std::string> names;
    for (const TSite& site : list.Sites()) {
        names.push_back(site.Name);
    }
    return names;
}

TEST(TSiteListTest, TheExistingSettingsFolderIsTheFirstSite) {
    TTempDir root;
    // An existing ini with no site name set; the first site then shows the default name.
    WriteFileBytes(root / "murno.ini", "[Murno]\nFtpUserName=pekarstvi\n");
    const TSiteList list(root.Path());
    const std::vector<TSite> sites = list.Sites();
    ASSERT_EQ(sites.size(), 1u);
    EXPECT_EQ(sites[0].Id, TSiteList::cFirstId);
    EXPECT_EQ(sites[0].Name, "Hlavní web");
    EXPECT_EQ(sites[0].ConfigDir, root.Path());
    // Nothing is moved or rewritten by listing.
    EXPECT_EQ(ReadFileBytes(root / "murno.ini"), "[Murno]\nFtpUserName=pekarstvi\n");
    // Listing alone creates no sites folder.
    EXPECT_FALSE(fs::exists(root / "sites"));
}

TEST(TSiteListTest, AddedSitesAreFoldersOfTheirOwnListedByName) {
    TTempDir root;
    TSiteList list(root.Path());
    // Surrounding spaces are trimmed, and the id, and so the folder, is the lowercased name.
    const TSite shop = list.Add("  Obchod  ");
    const TSite bakery = list.Add("Pekařství Novák");
    EXPECT_EQ(shop.Name, "Obchod");
    EXPECT_EQ(shop.ConfigDir, root / "sites/obchod/");
    // The diacritics are dropped and the space becomes a hyphen.
    EXPECT_EQ(bakery.Id, "pekarstvi-novak");
    EXPECT_EQ(Stored(bakery.ConfigDir, SettingKeys::SiteName), "Pekařství Novák");
    struct stat st {};
    ASSERT_EQ(::stat(bakery.ConfigDir.c_str(), &st), 0);
    // Only the owner may enter the folder or read from it.
    EXPECT_EQ(st.st_mode & 0777, 0700u);  // passwords and keys will live there

    EXPECT_EQ(Names(list), (std::vector<std::string>{"Hlavní web", "Obchod", "Pekařství Novák"}));
    EXPECT_EQ(list.Find("obchod").ConfigDir, shop.ConfigDir);
    // Find ignores case, non-ASCII letters included.
    EXPECT_EQ(list.Find("PEKAŘSTVÍ NOVÁK").Id, bakery.Id);
    // The first site is found by its default name and leads to the root folder.
    EXPECT_EQ(list.Find("Hlavní web").ConfigDir, root.Path());
}

// Ids stay safe for folders and unit names and never collide.
TEST(TSiteListTest, IdsAreAsciiAndUnique) {
    struct TCase {
        std::string Name;
        std::string Id;
    };
    // The cases run in order on one list, so later names collide with earlier ids. A name with no
    // usable letters falls back to web, a clash gets -2, and a separator at the end is dropped,
    // which leaves "a-b", already taken.
    const std::vector<TCase> cases = {
        {"Žluťoučký kůň", "zlutoucky-kun"},
        {"default", "default-2"},  // the first site's id is taken
        {"!!!", "web"},
        {"???", "web-2"},
        {"A b", "a-b"},
        {"a-b.", "a-b-2"},
        {"www.example.cz/eshop", "www-example-cz-eshop"},
    };
    TTempDir root;
    TSiteList list(root.Path());
    for (const TCase& c : cases) {
        const TSite site = list.Add(c.Name);
        EXPECT_EQ(site.Id, c.Id) << c.Name;
        // The folder is named by the id, not by the name.
        EXPECT_TRUE(fs::is_directory(root / ("sites/" + c.Id))) << c.Name;
    }
}

TEST(TSiteListTest, UnusableNamesAreRefusedWithTheReason) {
    struct TCase {
        std::string Name;
        std::string Error;
    };
    // Refused: blank names, control characters, more than 100 characters, and a clash in any
    // letter case with an existing site, the first site included.
    const std::vector<TCase> cases = {
        {"", "Zadejte, prosím, název webu."},
        {"   ", "Zadejte, prosím, název webu."},
        {"a\tb", "Název webu nesmí obsahovat řídicí znaky (tabulátor, konec řádku a podobně)."},
        {"a\nb", "Název webu nesmí obsahovat řídicí znaky (tabulátor, konec řádku a podobně)."},
        {std::string(101, 'x'), "Název webu může mít nejvýše 100 znaků."},
        {"OBCHOD", "Web s názvem „OBCHOD“ už existuje. Zvolte, prosím, jiný název."},
        {"HLAVNÍ WEB", "Web s názvem „HLAVNÍ WEB“ už existuje. Zvolte, prosím, jiný název."},
    };
    TTempDir root;
    TSiteList list(root.Path());
    list.Add("Obchod");
    for (const TCase& c : cases) {
        EXPECT_EQ(ErrorOf([&] { list.Add(c.Name); }), c.Error) << c.Name;
    }
    // Refused names add nothing; only the first site and Obchod remain.
    EXPECT_EQ(list.Sites().size(), 2u);
    // Exactly 100 characters is still accepted.
    EXPECT_EQ(list.Add(std::string(100, 'x')).Name, std::string(100, 'x'));
}

TEST(TSiteListTest, UnknownNameListsTheSites) {
    TTempDir root;
    TSiteList list(root.Path());
    list.Add("Obchod");
    // Both the error's kind and its text are checked; the text lists every site's name.
    try {
        list.Find("Blog");
        FAIL() << "no error";
    } catch (const EMurnoError& error) {
        EXPECT_EQ(error.Kind(), TErrorKind::Settings);
        EXPECT_STREQ(error.what(), "Web „Blog“ neexistuje. Weby: Hlavní web, Obchod.");
    }
}

TEST(TSiteListTest, DuplicateTakesEverythingButThePasswords) {
    TTempDir root;
    WriteFileBytes(root / "murno.ini",
                   "[Murno]\nFtpAddress=ftp.example.cz\nFtpUserName=obchod\nFtpPassword=ABCDEF\n"
                   "BackupPassword=123456\nFtpDir=/www/\nKeepArchives=7\nRetries=3\n"
                   "Schedule=daily 02:30\n");
    WriteFileBytes(root / "murno.key", "key");
    WriteFileBytes(root / "known_hosts", "[127.0.0.1]:2222 ssh-ed25519 AAAA\n");
    WriteFileBytes(root / "trusted-servers.txt", "127.0.0.1:21 SHA256:abc\n");
    TSiteList list(root.Path());
    const TSite copy = list.Duplicate("Hlavní web", "Obchod 2");

    // Connection and retention settings are copied unchanged.
    for (const char* key : {"FtpAddress", "FtpUserName", "FtpDir", "KeepArchives", "Retries"}) {
        EXPECT_EQ(Stored(copy.ConfigDir, key), Stored(root.Path(), key)) << key;
    }
    // Neither password is copied, and the schedule is not copied either.
    for (const char* key : {"FtpPassword", "BackupPassword", "Schedule"}) {
        EXPECT_EQ(Stored(copy.ConfigDir, key), "<none>") << key;
    }
    EXPECT_EQ(Stored(copy.ConfigDir, SettingKeys::SiteName), "Obchod 2");
    // The key file stays behind, while known_hosts and trusted-servers.txt are copied byte for
    // byte.
    EXPECT_FALSE(fs::exists(copy.ConfigDir + "murno.key"));
    EXPECT_EQ(ReadFileBytes(copy.ConfigDir + "known_hosts"), ReadFileBytes(root / "known_hosts"));
    EXPECT_EQ(ReadFileBytes(copy.ConfigDir + "trusted-servers.txt"),
              ReadFileBytes(root / "trusted-servers.txt"));
    // The original is untouched.
    EXPECT_EQ(Stored(root.Path(), "FtpPassword"), "ABCDEF");
    // The copy gets the new site name, but nothing is written to the root, which keeps the default
    // name.
    EXPECT_EQ(Stored(root.Path(), SettingKeys::SiteName), "<none>");
}

TEST(TSiteListTest, RenameKeepsTheFolder) {
    TTempDir root;
    TSiteList list(root.Path());
    const TSite shop = list.Add("Obchod");
    list.Add("Blog");
    // Rename finds the site by name regardless of case, just as Find does.
    const TSite renamed = list.Rename("obchod", "E-shop");
    EXPECT_EQ(renamed.Id, shop.Id);
    EXPECT_EQ(renamed.ConfigDir, shop.ConfigDir);
    EXPECT_EQ(list.Find("E-shop").ConfigDir, shop.ConfigDir);
    // The old name no longer resolves.
    EXPECT_NE(ErrorOf([&] { list.Find("Obchod"); }), "");
    // Its own name in another case is no clash; another site's name is.
    EXPECT_EQ(list.Rename("E-shop", "E-SHOP").Name, "E-SHOP");
    EXPECT_EQ(ErrorOf([&] { list.Rename("E-SHOP", "blog"); }),
              "Web s názvem „blog“ už existuje. Zvolte, prosím, jiný název.");
    // The first site keeps its name in the settings it always had.
    list.Rename("Hlavní web", "Pekárna");
    // The first site has no folder of its own, so its new name is stored in the root ini.
    EXPECT_EQ(Stored(root.Path(), SettingKeys::SiteName), "Pekárna");
    EXPECT_EQ(list.Sites()[0].Name, "Pekárna");
}

TEST(TSiteListTest, RemoveTakesOnlyTheSettingsFolder) {
    TTempDir root;
    TSiteList list(root.Path());
    const TSite shop = list.Add("Obchod");
    const TSite blog = list.Add("Blog");
    WriteFileBytes(shop.ConfigDir + "known_hosts", "x");
    // Only the removed site's folder goes, along with the files inside it.
    list.Remove("Obchod");
    EXPECT_FALSE(fs::exists(shop.ConfigDir));
    EXPECT_TRUE(fs::exists(blog.ConfigDir + "murno.ini"));
    EXPECT_EQ(Names(list), (std::vector<std::string>{"Hlavní web", "Blog"}));
    // The first site cannot be removed, and the root folder stays.
    EXPECT_EQ(ErrorOf([&] { list.Remove("Hlavní web"); }),
              "První web nelze odebrat: jeho nastavení je hlavní nastavení programu.");
    EXPECT_TRUE(fs::exists(root.Path()));
}

}  // namespace
