#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "backup/EBackupRunning.h"
#include "backup/TBackupLock.h"
#include "settings/SettingKeys.h"
#include "settings/TLocalTime.h"
#include "settings/TRegionalSettings.h"
#include "settings/TSettingsFile.h"
#include "settings/TTextFormat.h"
#include "settings/TdmUtils.h"
#include "support/TProcessRun.h"
#include "support/TSampleHosting.h"
#include "support/TTempDir.h"
#include "support/TestFiles.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A throwaway user account: the tool finds its settings and archives through HOME and
// XDG_CONFIG_HOME, exactly as the window does.
class TCliProfile {
  public:
    std::string Home() const { return FRoot / "home/"; }
    std::string CfgDir() const { return Home() + ".config/murno/"; }
    std::string DataDir() const { return Home() + "Documents/Murno/"; }

    TProcessRun Run(const std::vector<std::string>& args, const std::string& input = "") const {
        std::vector<std::string> argv = {MURNO_BACKUP_EXE};
        argv.insert(argv.end(), args.begin(), args.end());
        return TProcessRun::Run(
            argv,
            {{"HOME", Home()}, {"XDG_CONFIG_HOME", Home() + ".config"}, {"XDG_DOCUMENTS_DIR", ""}},
            input);
    }

    std::string Get(const std::string& key) const {
        const TProcessRun run = Run({"--get", key});
        EXPECT_EQ(run.ExitCode, 0) << run.Err;
        return run.Out;
    }

    std::string Stored(const char* key) const {
        return TSettingsFile(CfgDir() + "murno.ini").ReadString(SettingKeys::Section, key, "");
    }

  private:
    TTempDir FRoot;
};

// Settings written with --set and read back with --get, each on a fresh profile.
struct TSetCase {
    std::vector<std::string> Set;  // KEY=VALUE assignments
    std::string Key;
    std::string Printed;  // "{DATA}" stands for the profile's data folder
};

TEST(MurnoBackupCliTest, SetAndGetFollowTheDialogRules) {
    const std::vector<TSetCase> cases = {
        {{}, "FtpDir", "/www/\n"},
        {{"FtpDir=   "}, "FtpDir", "/www/\n"},
        {{"FtpDir=/public_html/"}, "FtpDir", "/public_html/\n"},
        {{"TargetDir=/srv/zalohy"}, "TargetDir", "/srv/zalohy/\n"},
        {{"TargetDir=/srv/zalohy/"}, "TargetDir", "/srv/zalohy/\n"},
        {{"TargetDir="}, "TargetDir", "{DATA}\n"},
        {{}, "TargetDir", "{DATA}\n"},
        {{"ftpaddress=ftp.example.invalid"}, "FtpAddress", "ftp.example.invalid\n"},
        {{"BackupScript=https://example.invalid/z.php?a=b"},
         "backupscript",
         "https://example.invalid/z.php?a=b\n"},
        {{"FtpAddress=a", "FtpAddress=b"}, "FtpAddress", "b\n"},
        {{}, "top", "20\n"},
        {{}, "FtpPassword", "nenastaveno\n"},
        {{}, "FtpConnections", "4\n"},
        {{"FtpConnections=10"}, "ftpconnections", "10\n"},
        {{}, "FtpProtocol", "auto\n"},
        {{"FtpProtocol=FTPS"}, "FtpProtocol", "ftps\n"},
        {{}, "Retries", "5\n"},
        {{"Retries=0"}, "Retries", "0\n"},
        {{}, "KeepArchives", "0\n"},
        {{"KeepArchives=30"}, "KeepArchives", "30\n"},
    };
    for (const auto& c : cases) {
        TCliProfile profile;
        for (const auto& assignment : c.Set) {
            const TProcessRun set = profile.Run({"--set", assignment});
            EXPECT_EQ(set.ExitCode, 0) << assignment << ": " << set.Err;
        }
        std::string printed = c.Printed;
        if (printed == "{DATA}\n") {
            printed = profile.DataDir() + "\n";
        }
        EXPECT_EQ(profile.Get(c.Key), printed) << "after --set " << ::testing::PrintToString(c.Set);
    }
}

TEST(MurnoBackupCliTest, SetPasswordStoresOnlyTheEncodedForm) {
    for (const std::string key : {"FtpPassword", "BackupPassword"}) {
        TCliProfile profile;
        const std::string password = "Žluťoučké heslo 1";
        const TProcessRun set = profile.Run({"--set-password", key}, password + "\r\n");
        ASSERT_EQ(set.ExitCode, 0) << set.Err;
        EXPECT_EQ(profile.Get(key), "nastaveno\n");

        const std::string stored = profile.Stored(key.c_str());
        EXPECT_NE(stored, "");
        EXPECT_EQ(ReadFileBytes(profile.CfgDir() + "murno.ini").find(password), std::string::npos);
        // Compared without printing: a failure must not show the password.
        EXPECT_TRUE(TdmUtils(profile.CfgDir(), profile.DataDir()).FromFish(stored) == password);
        EXPECT_EQ(set.Out.find(password), std::string::npos);
        EXPECT_EQ(set.Err.find(password), std::string::npos);
    }
}

struct TUsageCase {
    std::vector<std::string> Args;
    std::string Input;
    std::string ErrorPart;
};

TEST(MurnoBackupCliTest, UnusableCommandLinesExitWithTwo) {
    const std::vector<TUsageCase> cases = {
        {{"--bogus"}, "", "Neznámá volba „--bogus“"},
        {{"zalohuj"}, "", "Neznámá volba „zalohuj“"},
        {{"--get"}, "", "Nesprávný počet argumentů volby „--get“"},
        {{"--set", "a=b", "c=d"}, "", "Nesprávný počet argumentů volby „--set“"},
        {{"--set", "Bogus=1"}, "", "Neznámý klíč nastavení „Bogus“"},
        {{"--set", "tajneheslo"}, "", "KLÍČ=HODNOTA"},
        {{"--set", "top=5"}, "", "Neznámý klíč nastavení „top“"},
        {{"--set", "FtpPassword=tajne"}, "", "--set-password"},
        {{"--get", "Bogus"}, "", "Neznámý klíč nastavení „Bogus“"},
        {{"--set-password", "FtpAddress"}, "heslo\n", "Neznámý klíč hesla „FtpAddress“"},
        {{"--set-password", "FtpPassword"}, "", "chybí řádek s heslem"},
        {{"--set", "FtpConnections=0"}, "", "„FtpConnections“ musí být celé číslo od 1 do 10."},
        {{"--set", "FtpConnections=11"}, "", "„FtpConnections“ musí být celé číslo od 1 do 10."},
        {{"--set", "Retries=-1"}, "", "„Retries“ musí být celé číslo od 0 do 100."},
        {{"--set", "KeepArchives=tajne"}, "", "„KeepArchives“ musí být celé číslo od 0 do 10000."},
        {{"--set", "FtpProtocol=scp"},
         "",
         "„FtpProtocol“ musí být jedna z: auto, ftp, ftps, sftp."},
        {{"--set", "FtpAddress=ftp.cz\r\nFtpPassword=tajne"},
         "",
         "„FtpAddress“ obsahuje řídicí znaky"},
        {{"--set", "BackupScript=tajne\t"}, "", "„BackupScript“ obsahuje řídicí znaky"},
        {{"--set", "FtpDir=/www/tajne\x7F"}, "", "„FtpDir“ obsahuje řídicí znaky"},
        {{"--set", "TargetDir=\x1Btajne"}, "", "„TargetDir“ obsahuje řídicí znaky"},
    };
    for (const auto& c : cases) {
        TCliProfile profile;
        const TProcessRun run = profile.Run(c.Args, c.Input);
        // The option alone names the case: the arguments may hold a password.
        const std::string args = c.Args.front() + " (case " + c.ErrorPart + ")";
        EXPECT_EQ(run.ExitCode, 2) << args;
        EXPECT_NE(run.Err.find(c.ErrorPart), std::string::npos) << args << ": " << run.Err;
        EXPECT_NE(run.Err.find("murno-backup --help"), std::string::npos) << args;
        EXPECT_EQ(run.Out, "") << args;
        EXPECT_EQ(run.Err.find("tajne"), std::string::npos) << "a password was repeated back";
        EXPECT_EQ(profile.Stored(SettingKeys::FtpPassword), "") << args;
        EXPECT_EQ(profile.Stored(SettingKeys::FtpAddress), "") << args;
        EXPECT_FALSE(std::filesystem::exists(profile.CfgDir() + "murno.ini")) << args;
    }
}

TEST(MurnoBackupCliTest, HelpAndVersion) {
    TCliProfile profile;
    const TProcessRun help = profile.Run({"--help"});
    EXPECT_EQ(help.ExitCode, 0);
    for (const char* part : {"--set KLÍČ=HODNOTA", "--set-password", "--get", "--version",
                             "FtpAddress", "BackupPassword", "3 jiná záloha"}) {
        EXPECT_NE(help.Out.find(part), std::string::npos) << part;
    }
    const TProcessRun version = profile.Run({"--version"});
    EXPECT_EQ(version.ExitCode, 0);
    EXPECT_EQ(version.Out, std::string("murno-backup ") + MURNO_VERSION + "\n");
}

// The window's check, in its order: the first missing value decides the message.
TEST(MurnoBackupCliTest, MissingFtpSettingsExitWithTwo) {
    const struct {
        std::vector<std::string> Set;
        bool Password;
        std::string Message;
    } cases[] = {
        {{}, true, "Zadejte, prosím, v nastavení správnou adresu FTP serveru"},
        {{"FtpUserName=u"}, true, "Zadejte, prosím, v nastavení správnou adresu FTP serveru"},
        {{"FtpAddress=127.0.0.1"},
         true,
         "Zadejte, prosím, v nastavení správného  uživatele pro FTP"},
        {{"FtpAddress=127.0.0.1", "FtpUserName=u"},
         false,
         "Zadejte, prosím, v nastavení heslo pro přístup k FTP serveru"},
    };
    for (const auto& c : cases) {
        TCliProfile profile;
        for (const auto& assignment : c.Set) {
            ASSERT_EQ(profile.Run({"--set", assignment}).ExitCode, 0);
        }
        if (c.Password) {
            ASSERT_EQ(profile.Run({"--set-password", "FtpPassword"}, "x\n").ExitCode, 0);
        }
        const TProcessRun run = profile.Run({});
        EXPECT_EQ(run.ExitCode, 2) << c.Message;
        EXPECT_EQ(run.Err, c.Message + "\n");
        EXPECT_EQ(run.Out, "");
    }
}

class MurnoBackupRunTest : public ::testing::Test {
  protected:
    // The sample site's owner, configured the way a user would.
    void Configure(const std::string& ftpPassword, const std::string& scriptPassword) {
        const std::vector<std::string> assignments = {
            "FtpAddress=" + Hosting.FtpAddress(),
            std::string("FtpUserName=") + TSampleHosting::cFtpUser,
            std::string("FtpDir=") + TSampleHosting::cFtpDir,
            "BackupScript=" + Hosting.ScriptUrl(),
            std::string("DbBackupDir=") + TSampleHosting::cDumpDir,
        };
        for (const auto& assignment : assignments) {
            ASSERT_EQ(Profile.Run({"--set", assignment}).ExitCode, 0) << assignment;
        }
        ASSERT_EQ(Profile.Run({"--set-password", "FtpPassword"}, ftpPassword + "\n").ExitCode, 0);
        ASSERT_EQ(Profile.Run({"--set-password", "BackupPassword"}, scriptPassword + "\n").ExitCode,
                  0);
    }

    std::vector<std::string> Archives() const {
        std::vector<std::string> archives;
        if (fs::exists(Profile.DataDir())) {
            for (const auto& entry : fs::directory_iterator(Profile.DataDir())) {
                if (entry.path().extension() == ".zip") {
                    archives.push_back(entry.path().string());
                }
            }
        }
        return archives;
    }

    void ExpectNoPasswords(const TProcessRun& run) {
        for (const char* password :
             {TSampleHosting::cFtpPassword, TSampleHosting::cScriptPassword}) {
            EXPECT_EQ(run.Out.find(password), std::string::npos);
            EXPECT_EQ(run.Err.find(password), std::string::npos);
        }
    }

    TSampleHosting Hosting;
    TCliProfile Profile;
};

TEST_F(MurnoBackupRunTest, WritesTheArchiveAndAStampedLog) {
    Configure(TSampleHosting::cFtpPassword, TSampleHosting::cScriptPassword);
    const TRegionalSettings rs = TRegionalSettings::FromSystem();
    const std::string dateBefore = TTextFormat::FormatDate(rs, TLocalTime::Now());
    const TProcessRun run = Profile.Run({});
    const std::string dateAfter = TTextFormat::FormatDate(rs, TLocalTime::Now());

    ASSERT_EQ(run.ExitCode, 0) << run.Out << run.Err;
    EXPECT_EQ(run.Err, "");
    ExpectNoPasswords(run);
    const auto lines = SplitLines(run.Out);
    ASSERT_GE(lines.size(), 10u);
    for (const auto& line : lines) {
        const bool archivePathLine = line.rfind(Profile.DataDir(), 0) == 0;
        EXPECT_TRUE(line.empty() || archivePathLine || line.rfind(dateBefore, 0) == 0 ||
                    line.rfind(dateAfter, 0) == 0)
            << "line without time stamp: " << line;
    }
    EXPECT_NE(lines.front().find(": Zálohování začíná ..."), std::string::npos) << lines.front();
    EXPECT_NE(lines.back().find(": Záloha dat byla dokončena"), std::string::npos) << lines.back();
    EXPECT_NE(run.Out.find(": Mažu zálohy DB z FTP\n"), std::string::npos);

    const auto archives = Archives();
    ASSERT_EQ(archives.size(), 1u) << run.Out;
    // The archive message spreads over two lines; the path stands alone on the second.
    EXPECT_NE(run.Out.find(": Data byla zkomprimována do \n" + archives[0] + "\n"),
              std::string::npos);
    const auto dumps = Hosting.WrittenDumps();
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_EQ(TSampleHosting::ArchiveContents(archives[0]), Hosting.ExpectedArchive(dumps[0]));
    EXPECT_TRUE(Hosting.Dumps().empty());
    EXPECT_FALSE(fs::exists(Profile.DataDir() + "tmp"));
}

struct TFailureCase {
    const char* Name;
    std::string FtpPassword;
    std::string ScriptPassword;
    bool HoldLock;
    int ExitCode;
    std::string OutPart;  // expected in the log
    std::string ErrText;  // standard error, whole
};

TEST_F(MurnoBackupRunTest, FailedRunsExitWithTheirStatus) {
    const std::vector<TFailureCase> cases = {
        {"wrong script password", TSampleHosting::cFtpPassword, "spatne", false, 1,
         ": Záloha databáze se nepovedla! Špatně zadané heslo?\n", ""},
        {"wrong FTP password", "spatne", TSampleHosting::cScriptPassword, false, 1,
         ": Kritická chyba: ", ""},
        {"another backup running", TSampleHosting::cFtpPassword, TSampleHosting::cScriptPassword,
         true, 3, "", EBackupRunning().what() + std::string("\n")},
    };
    for (const auto& c : cases) {
        Configure(c.FtpPassword, c.ScriptPassword);
        fs::create_directories(Profile.DataDir());
        std::optional<TBackupLock> lock;
        if (c.HoldLock) {
            lock.emplace(Profile.DataDir());
        }
        const TProcessRun run = Profile.Run({});
        EXPECT_EQ(run.ExitCode, c.ExitCode) << c.Name << "\n" << run.Out << run.Err;
        if (c.HoldLock) {
            EXPECT_EQ(run.Out, "") << c.Name;
        } else {
            EXPECT_NE(run.Out.find(c.OutPart), std::string::npos) << c.Name << "\n" << run.Out;
        }
        EXPECT_EQ(run.Err, c.ErrText) << c.Name;
        EXPECT_TRUE(Archives().empty()) << c.Name;
        EXPECT_FALSE(fs::exists(Profile.DataDir() + "tmp")) << c.Name;
        ExpectNoPasswords(run);
    }
}

}  // namespace
