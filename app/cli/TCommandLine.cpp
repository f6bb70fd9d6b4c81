#include "TCommandLine.h"

#include <termios.h>
#include <unistd.h>
#include <cctype>
#include <memory>
#include <string_view>
#include <utility>

#include "TConsoleReporter.h"
#include "backup/EBackupRunning.h"
#include "backup/TFtpThread.h"
#include "common/EMurnoError.h"
#include "settings/SettingKeys.h"
#include "settings/TRegionalSettings.h"
#include "settings/TSettingRules.h"
#include "settings/TSettingsCheck.h"
#include "settings/TSettingsFile.h"
#include "settings/TdmUtils.h"

namespace {

enum class TKind { Text, Password, Integer };

struct TKey {
    const char* Name;
    TKind Kind;
};

constexpr TKey cKeys[] = {
    {SettingKeys::FtpAddress, TKind::Text},      {SettingKeys::FtpUserName, TKind::Text},
    {SettingKeys::FtpPassword, TKind::Password}, {SettingKeys::FtpDir, TKind::Text},
    {SettingKeys::BackupScript, TKind::Text},    {SettingKeys::BackupPassword, TKind::Password},
    {SettingKeys::DbBackupDir, TKind::Text},     {SettingKeys::TargetDir, TKind::Text},
    {SettingKeys::Top, TKind::Integer},          {SettingKeys::Left, TKind::Integer},
};

bool SameKey(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Keys are matched without regard to case, like the settings file does.
const TKey* FindKey(const std::string& name) {
    for (const auto& key : cKeys) {
        if (SameKey(name, key.Name)) {
            return &key;
        }
    }
    return nullptr;
}

std::string KeyNames(TKind kind) {
    std::string names;
    for (const auto& key : cKeys) {
        if (key.Kind == kind) {
            names += names.empty() ? "" : ", ";
            names += key.Name;
        }
    }
    return names;
}

// Keeps a typed password off the screen while it is read from a terminal.
class TEchoOff {
  public:
    TEchoOff() {
        FActive = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &FSaved) == 0;
        if (FActive) {
            termios silent = FSaved;
            silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
        }
    }
    ~TEchoOff() {
        if (FActive) {
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &FSaved);
        }
    }
    bool Active() const { return FActive; }

  private:
    termios FSaved{};
    bool FActive = false;
};

}  // namespace

TCommandLine::TCommandLine(std::vector<std::string> args, std::istream& in, std::ostream& out,
                           std::ostream& err)
    : FArgs(std::move(args)), FIn(in), FOut(out), FErr(err) {}

int TCommandLine::Run() {
    try {
        if (FArgs.empty()) {
            return Backup();
        }
        const std::string& option = FArgs[0];
        if (FArgs.size() == 1 && option == "--help") {
            return Help();
        }
        if (FArgs.size() == 1 && option == "--version") {
            FOut << "murno-backup " << MURNO_VERSION << '\n';
            return cArchiveWritten;
        }
        if (FArgs.size() == 2 && option == "--set") {
            return Set(FArgs[1]);
        }
        if (FArgs.size() == 2 && option == "--set-password") {
            return SetPassword(FArgs[1]);
        }
        if (FArgs.size() == 2 && option == "--get") {
            return Get(FArgs[1]);
        }
        if (option == "--help" || option == "--version" || option == "--set" ||
            option == "--set-password" || option == "--get") {
            return Usage("Nesprávný počet argumentů volby „" + option + "“.");
        }
        return Usage("Neznámá volba „" + option + "“.");
    } catch (const EMurnoError& error) {
        // Settings that cannot be read or written.
        FErr << error.what() << '\n';
        return cUnusable;
    }
}

int TCommandLine::Backup() {
    TdmUtils dmUtils;
    const std::string missing = TSettingsCheck::MissingSetting(TSettingsFile(dmUtils.AppCfgFile()));
    if (!missing.empty()) {
        FErr << missing << '\n';
        return cUnusable;
    }
    const TRegionalSettings rs = TRegionalSettings::FromSystem();
    auto reporter = std::make_shared<TConsoleReporter>(FOut, rs);
    try {
        const std::string archive = TFtpThread::Run(std::move(dmUtils), reporter, rs);
        return archive.empty() ? cBackupFailed : cArchiveWritten;
    } catch (const EBackupRunning& error) {
        FErr << error.what() << '\n';
        return cBackupRunning;
    } catch (const EMurnoError& error) {
        FErr << error.what() << '\n';
        return cBackupFailed;
    }
}

int TCommandLine::Set(const std::string& assignment) {
    const size_t equals = assignment.find('=');
    if (equals == std::string::npos) {
        // Not repeated back: a password typed here by mistake must not reach a log.
        return Usage("Volba --set očekává KLÍČ=HODNOTA.");
    }
    const std::string name = assignment.substr(0, equals);
    const TKey* key = FindKey(name);
    if (key != nullptr && key->Kind == TKind::Password) {
        // A password on the command line would show in the process list and shell history.
        return Usage("Heslo „" + std::string(key->Name) +
                     "“ se nastavuje volbou --set-password, která ho čte ze standardního vstupu.");
    }
    if (key == nullptr || key->Kind != TKind::Text) {
        return Usage("Neznámý klíč nastavení „" + name +
                     "“. Nastavit lze: " + KeyNames(TKind::Text) + ".");
    }
    TdmUtils dmUtils;
    TSettingsFile(dmUtils.AppCfgFile())
        .WriteString(SettingKeys::Section, key->Name,
                     TSettingRules::ToStore(key->Name, assignment.substr(equals + 1)));
    return cArchiveWritten;
}

int TCommandLine::SetPassword(const std::string& name) {
    const TKey* key = FindKey(name);
    if (key == nullptr || key->Kind != TKind::Password) {
        return Usage("Neznámý klíč hesla „" + name +
                     "“. Heslo lze nastavit pro: " + KeyNames(TKind::Password) + ".");
    }
    std::string password;
    {
        TEchoOff echoOff;
        if (echoOff.Active()) {
            FErr << "Heslo: " << std::flush;
        }
        const bool read = static_cast<bool>(std::getline(FIn, password));
        if (echoOff.Active()) {
            FErr << '\n';
        }
        if (!read) {
            return Usage("Na standardním vstupu chybí řádek s heslem.");
        }
    }
    if (!password.empty() && password.back() == '\r') {
        password.pop_back();
    }
    TdmUtils dmUtils;
    TSettingsFile(dmUtils.AppCfgFile())
        .WriteString(SettingKeys::Section, key->Name, dmUtils.ToFish(password));
    return cArchiveWritten;
}

int TCommandLine::Get(const std::string& name) {
    const TKey* key = FindKey(name);
    if (key == nullptr) {
        return Usage("Neznámý klíč nastavení „" + name + "“.");
    }
    TdmUtils dmUtils;
    const TSettingsFile Ini(dmUtils.AppCfgFile());
    using namespace SettingKeys;
    const std::string_view keyName = key->Name;
    switch (key->Kind) {
        case TKind::Password:
            FOut << (Ini.ReadString(Section, key->Name, "").empty() ? "nenastaveno" : "nastaveno");
            break;
        case TKind::Integer:
            FOut << Ini.ReadInteger(Section, key->Name, keyName == Top ? DefaultTop : DefaultLeft);
            break;
        case TKind::Text: {
            std::string value =
                Ini.ReadString(Section, key->Name, keyName == FtpDir ? DefaultFtpDir : "");
            if (keyName == TargetDir && value.empty()) {
                value = dmUtils.AppDataDir();  // where the archives go
            }
            FOut << value;
            break;
        }
    }
    FOut << '\n';
    return cArchiveWritten;
}

int TCommandLine::Help() {
    FOut << "Použití: murno-backup [VOLBA]\n"
            "Záloha webu z webhostingu se stejným nastavením, jaké používá okno programu Murno.\n"
            "\n"
            "  (bez voleb)            provede jednu zálohu a průběh vypisuje na standardní výstup\n"
            "  --set KLÍČ=HODNOTA     uloží jedno nastavení; KLÍČ je jeden z: "
         << KeyNames(TKind::Text)
         << "\n"
            "  --set-password KLÍČ    uloží heslo přečtené z jednoho řádku standardního vstupu;\n"
            "                         KLÍČ je jeden z: "
         << KeyNames(TKind::Password)
         << "\n"
            "  --get KLÍČ             vypíše nastavení (u hesel jen, zda je nastaveno)\n"
            "  --help                 vypíše tuto nápovědu\n"
            "  --version              vypíše verzi programu\n"
            "\n"
            "Návratový kód: 0 archiv byl vytvořen, 1 zálohování selhalo, 2 chybné nastavení\n"
            "nebo volby, 3 jiná záloha právě probíhá.\n"
            "Složky nastavení a záloh určují proměnné HOME a XDG_CONFIG_HOME.\n";
    return cArchiveWritten;
}

int TCommandLine::Usage(const std::string& error) {
    FErr << error << " Nápovědu vypíše murno-backup --help.\n";
    return cUnusable;
}
