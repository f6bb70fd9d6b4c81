/*
 * Tests TSettingsTable, the table of known setting keys. Normalized turns a typed value into its
 * stored form; ToStore also validates it against the row's range or choices and throws EMurnoError
 * on bad input. Find and Row look rows up regardless of case, and KeyNames lists keys by
 * command-line access. Read and ReadInteger read a row from a TSettingsFile, falling back to the
 * row's default. The missing-FTP-value check is exercised here as well.
 */
#include "settings/TSettingsTable.h"

#include <gtest/gtest.h>

#include "common/EMurnoError.h"

#include <algorithm>
#include <string>
#include <vector>

#include "settings/SettingKeys.h"
#include "settings/TSettingsCheck.h"
#include "settings/TSettingsFile.h"
#include "support/TTempDir.h"
#include "support/TestFiles.h"

namespace {

// FtpDir falls back to "/www/" when blank, TargetDir gains a trailing slash, and FtpProtocol is
// lower-cased; other values keep their spaces.
TEST(TSettingsTableTest, StoredForms) {
    const struct {
        const char* Key;
        std::string Typed;
        std::string Stored;
    } cases[] = {
        {SettingKeys::FtpDir, "", "/www/"},
        {SettingKeys::FtpDir, " \t ", "/www/"},
        {SettingKeys::FtpDir, std::string("\0\r\n", 3), "/www/"},
        {SettingKeys::FtpDir, " /web/ ", " /web/ "},
        {SettingKeys::FtpDir, "public_html", "public_html"},
        {SettingKeys::TargetDir, "/zalohy", "/zalohy/"},
        {SettingKeys::TargetDir, "/zalohy/", "/zalohy/"},
        {SettingKeys::TargetDir, "C:\\zalohy\\", "C:\\zalohy\\"},
        {SettingKeys::TargetDir, "", ""},
        {SettingKeys::DbBackupDir, " ", " "},
        {SettingKeys::FtpAddress, " ftp.example.invalid ", " ftp.example.invalid "},
        {SettingKeys::FtpProtocol, "SFTP", "sftp"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TSettingsTable::Normalized(c.Key, c.Typed), c.Stored)
            << c.Key << " typed as \"" << c.Typed << "\"";
    }
}

// All three FTP keys are written each time, absent ones as empty strings, and the expected text is
// the message for the first missing value in the order address, user name, password.
TEST(TSettingsCheckTest, FirstMissingValueInTheWindowsOrder) {
    using namespace SettingKeys;
    const struct {
        std::vector<const char*> Present;
        std::string Message;
    } cases[] = {
        {{}, "Zadejte, prosím, v nastavení správnou adresu FTP serveru"},
        {{FtpUserName, FtpPassword}, "Zadejte, prosím, v nastavení správnou adresu FTP serveru"},
        {{FtpAddress, FtpPassword}, "Zadejte, prosím, v nastavení správného  uživatele pro FTP"},
        {{FtpAddress, FtpUserName}, "Zadejte, prosím, v nastavení heslo pro přístup k FTP serveru"},
        {{FtpAddress, FtpUserName, FtpPassword}, ""},
    };
    for (const auto& c : cases) {
        TTempDir folder;
        TSettingsFile ini(folder / "murno.ini");
        for (const char* key : {FtpAddress, FtpUserName, FtpPassword}) {
            const bool present =
                std::find(c.Present.begin(), c.Present.end(), key) != c.Present.end();
            ini.WriteString(Section, key, present ? "x" : "");
        }
        EXPECT_EQ(TSettingsCheck::MissingSetting(TSettingsFile(folder / "murno.ini")), c.Message);
    }
}

// ToStore either returns the stored form or throws EMurnoError, whose text the loop compares in
// place of a result. Integer rows accept plain decimal digits only, with leading zeros dropped
// ("007" stores "7"); they reject a '$' prefix, a leading space, an empty value or anything out of
// range. FtpProtocol accepts its four choices in any case and stores them lower-cased. Tab, CR,
// LF, DEL, NUL and ESC are rejected in each text key tested.
TEST(TSettingsTableTest, TypedValuesAreCheckedBeforeTheyAreStored) {
    const std::string cControl =
        "“ obsahuje řídicí znaky (tabulátor, konec řádku a podobně), "
        "které nastavení obsahovat nesmí.";
    const struct {
        const char* Key;
        std::string Typed;
        std::string Stored;  // or the error's text
    } cases[] = {
        {"FtpConnections", "1", "1"},
        {"FtpConnections", "10", "10"},
        {"FtpConnections", "007", "7"},
        {"FtpConnections", "0",
         "Hodnota nastavení „FtpConnections“ musí být celé číslo od 1 do 10."},
        {"FtpConnections", "11",
         "Hodnota nastavení „FtpConnections“ musí být celé číslo od 1 do 10."},
        {"FtpConnections", "$4",
         "Hodnota nastavení „FtpConnections“ musí být celé číslo od 1 do 10."},
        {"FtpConnections", " 4",
         "Hodnota nastavení „FtpConnections“ musí být celé číslo od 1 do 10."},
        {"FtpConnections", "",
         "Hodnota nastavení „FtpConnections“ musí být celé číslo od 1 do 10."},
        {"Retries", "0", "0"},
        {"Retries", "-1", "Hodnota nastavení „Retries“ musí být celé číslo od 0 do 100."},
        {"Retries", "99999999999", "Hodnota nastavení „Retries“ musí být celé číslo od 0 do 100."},
        {"KeepArchives", "0", "0"},
        {"KeepArchives", "30", "30"},
        {"KeepArchives", "-",
         "Hodnota nastavení „KeepArchives“ musí být celé číslo od 0 do 10000."},
        {"FtpProtocol", "ftps", "ftps"},
        {"FtpProtocol", "Auto", "auto"},
        {"FtpProtocol", "scp",
         "Hodnota nastavení „FtpProtocol“ musí být jedna z: auto, ftp, ftps, sftp."},
        {"FtpProtocol", "",
         "Hodnota nastavení „FtpProtocol“ musí být jedna z: auto, ftp, ftps, sftp."},
        {"FtpAddress", "ftp.example.cz\r\nx=y", "Hodnota nastavení „FtpAddress" + cControl},
        {"FtpDir", "/www/\t", "Hodnota nastavení „FtpDir" + cControl},
        {"DbBackupDir", "a\x7F", "Hodnota nastavení „DbBackupDir" + cControl},
        {"TargetDir", std::string("/z\0", 3), "Hodnota nastavení „TargetDir" + cControl},
        {"FtpPassword", "tajne\x1B", "Hodnota nastavení „FtpPassword" + cControl},
        {"TargetDir", "/zalohy", "/zalohy/"},
        {"FtpDir", " ", "/www/"},
        {"FtpAddress", "ftp.žluťoučký.cz", "ftp.žluťoučký.cz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Key) + " typed as \"" + c.Typed + "\"");
        std::string result;
        try {
            // Row throws for an unknown key, so every key used here must be in the table.
            result = TSettingsTable::ToStore(TSettingsTable::Row(c.Key), c.Typed);
        } catch (const EMurnoError& e) {
            result = e.what();
        }
        EXPECT_EQ(result, c.Stored);
    }
}

TEST(TSettingsTableTest, RowsAnswerForEveryKeyAndItsDefault) {
    // Find ignores case and returns the same row object Row returns. An unknown key gives nullptr
    // from Find but a logic_error from Row. KeyNames joins the keys of one access level with ", "
    // in table order.
    EXPECT_EQ(TSettingsTable::Find("ftpconnections"), &TSettingsTable::Row("FtpConnections"));
    EXPECT_EQ(TSettingsTable::Find("Bogus"), nullptr);
    EXPECT_THROW(TSettingsTable::Row("Bogus"), std::logic_error);
    EXPECT_EQ(TSettingsTable::KeyNames(TCliAccess::Set),
              "FtpAddress, FtpUserName, FtpDir, BackupScript, DbBackupDir, TargetDir, "
              "FtpConnections, FtpProtocol, Retries, KeepArchives, Incremental, FullEvery");
    EXPECT_EQ(TSettingsTable::KeyNames(TCliAccess::SetPassword), "FtpPassword, BackupPassword");
    EXPECT_EQ(TSettingsTable::KeyNames(TCliAccess::GetOnly), "top, left, width, height");

    TTempDir folder;
    // ReadInteger falls back to the row default both for a stored value out of range (25
    // connections gives 4) and for one that does not parse ("x" gives 0). A valid stored 2 is
    // kept, and a missing top gives 20.
    WriteFileBytes(folder / "murno.ini",
                   "[Murno]\r\nFtpConnections=25\r\nRetries=2\r\nKeepArchives=x\r\n");
    const TSettingsFile ini(folder / "murno.ini");
    const struct {
        const char* Key;
        int Value;
    } integers[] = {{"FtpConnections", 4}, {"Retries", 2}, {"KeepArchives", 0}, {"top", 20}};
    for (const auto& i : integers) {
        EXPECT_EQ(TSettingsTable::ReadInteger(ini, TSettingsTable::Row(i.Key)), i.Value) << i.Key;
    }
    // Read returns the row's default text for keys absent from the file.
    EXPECT_EQ(TSettingsTable::Read(ini, TSettingsTable::Row("FtpProtocol")), "auto");
    EXPECT_EQ(TSettingsTable::Read(ini, TSettingsTable::Row("FtpDir")), "/www/");
}

}  // namespace
