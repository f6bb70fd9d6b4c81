/*
 * Turns the program's arguments into one action. The global options (--quiet, --full, --config,
 * --site) are taken out first; the first remaining word then picks a command from a fixed table,
 * and no word at all means one backup. Backups and restores run with a console reporter and a
 * signal watch that turns a stop into a cancel, and each outcome becomes an exit status; with
 * --all, Worst combines the statuses of every site. After a backup, alerts go out for the run and
 * for overdue sites. A settings error escaping any command gives the unusable status.
 */
#include "TCommandLine.h"

#include <termios.h>
#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <span>
#include <string_view>
#include <system_error>
#include <utility>

#include "TConsoleReporter.h"
#include "TSignalWatch.h"
#include "backup/alert/TAlertDelivery.h"
#include "backup/base/TCancel.h"
#include "backup/run/TFtpThread.h"
#include "backup/run/TServerTrust.h"
#include "backup/trust/TFingerprint.h"
#include "backup/trust/TIdentityText.h"
#include "common/EMurnoError.h"
#include "common/TText.h"
#include "common/Texts.h"
#include "settings/TRegionalSettings.h"
#include "settings/TRunSettings.h"
#include "settings/TSettingsCheck.h"
#include "settings/TSettingsFile.h"
#include "settings/TSettingsTable.h"
#include "settings/TdmUtils.h"
#include "sites/TDesktopNotifier.h"
#include "sites/TSiteAlerts.h"
#include "sites/TSiteHistory.h"
#include "sites/TSiteList.h"

namespace {

// Keeps a typed password off the screen while it is read from a terminal.
class TEchoOff {
  public:
    // Echo is turned off only when standard input is a terminal whose attributes could be read;
    // the destructor restores the saved attributes, so echo comes back even on an early return.
    TEchoOff() {
        FActive = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &FSaved) == 0;
        if (FActive) {
            termios silent = FSaved;
            silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            // TCSAFLUSH discards input typed but not yet read before the silent mode takes effect.
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
        }
    }
    ~TEchoOff() {
        if (FActive) {
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &FSaved);
        }
    }
    // Callers use this to decide whether to prompt and to end the prompt with a newline, since a
    // piped password needs neither.
    bool Active() const { return FActive; }

  private:
    termios FSaved{};
    bool FActive = false;
};

// Cuts spaces, tabs and line ends from both ends, e.g. "  Ano\r\n" becomes "Ano"; text made only
// of these gives an empty string.
std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

TCommandLine::TCommandLine(std::vector<std::string> args, std::istream& in, std::ostream& out,
                           std::ostream& err, bool errIsOut)
    : FArgs(std::move(args)), FIn(in), FOut(out), FErr(err), FErrIsOut(errIsOut) {}

// Removes the global options from FArgs wherever they stand and keeps the other words in order,
// e.g. {"--get", "--quiet", "Host"} leaves {"--get", "Host"}; a repeated --config or --site keeps
// the last value. Returns a misuse message, empty on success.
std::string TCommandLine::TakeGlobalOptions() {
    constexpr std::string_view cConfigIs = "--config=";
    constexpr std::string_view cSiteIs = "--site=";
    std::vector<std::string> rest;
    for (size_t i = 0; i < FArgs.size(); ++i) {
        const std::string& arg = FArgs[i];
        if (arg == "--quiet") {
            FQuiet = true;
        } else if (arg == "--full") {
            FFull = true;
        } else if (arg == "--config") {
            // A missing next word and an empty one both count as no folder.
            if (i + 1 == FArgs.size() || FArgs[i + 1].empty()) {
                return Texts::Cli::MissingConfigDir;
            }
            // The folder word is consumed here so the loop does not read it as an option.
            FConfigDir = FArgs[++i];
        } else if (arg.rfind(cConfigIs, 0) == 0) {
            FConfigDir = arg.substr(cConfigIs.size());
            if (FConfigDir.empty()) {
                return Texts::Cli::MissingConfigDir;
            }
        } else if (arg == "--site" || arg.rfind(cSiteIs, 0) == 0) {
            if (arg == "--site") {
                // A --site at the end gives an empty name, which is reported just below.
                FSiteName = i + 1 < FArgs.size() ? FArgs[++i] : std::string();
            } else {
                FSiteName = arg.substr(cSiteIs.size());
            }
            if (FSiteName.empty()) {
                return Texts::Sites::MissingSiteName;
            }
        } else {
            rest.push_back(arg);
        }
    }
    FArgs = std::move(rest);
    return {};
}

// Returns whichever status ranks worse, ties going to a; any status not listed, such as cUnusable,
// ranks worst. E.g. Worst(cArchiveIncomplete, cBackupFailed) gives cBackupFailed.
int TCommandLine::Worst(int a, int b) {
    const auto rank = [](int status) {
        switch (status) {
            case cArchiveWritten:
                return 0;
            case cArchiveIncomplete:
                return 1;
            case cBackupRunning:
                return 2;
            case cBackupFailed:
                return 3;
            default:
                return 4;  // unusable settings
        }
    };
    return rank(a) >= rank(b) ? a : b;
}

// Backs up each site of the root list in order by pointing FSiteDir at its settings folder, sends
// that run's alerts after each site and the overdue alerts once at the end, and returns the worst
// status met.
int TCommandLine::BackupAll() {
    int worst = cArchiveWritten;
    for (const TSite& site : TSiteList(RootConfigDir()).Sites()) {
        if (!FQuiet) {
            FOut << Texts::Sites::AllSiteStarts(site.Name) << '\n' << std::flush;
        }
        FSiteDir = site.ConfigDir;
        const int status = Backup();
        // A signal status stops the loop at once, skipping the remaining sites, their alerts and
        // the overdue check.
        if (status > cSignalBase) {
            return status;  // a stop asked for stops every site
        }
        AlertAfterRun(status);
        // Only sites that did not end with a written, complete archive are named on standard
        // error.
        if (status != cArchiveWritten) {
            FErr << Texts::Sites::AllSiteEnded(site.Name, status) << '\n';
        }
        worst = Worst(worst, status);
    }
    AlertOverdue();
    return worst;
}

// The folder holding the site list comes from --config alone, never from FSiteDir.
std::string TCommandLine::RootConfigDir() const {
    return TdmUtils::WithConfigDir(FConfigDir).AppCfgDir();
}

// Finds the site whose settings folder is the one just backed up and alerts from its last history
// entry; a configuration that is not in the site list gets no alert.
void TCommandLine::AlertAfterRun(int status) {
    // Unusable settings, a busy lock or a signal status mean no run was recorded, so there is
    // nothing to alert about.
    if (status != cArchiveWritten && status != cBackupFailed && status != cArchiveIncomplete) {
        return;  // no run took place
    }
    const std::string dir = Utils().AppCfgDir();
    try {
        for (const TSite& site : TSiteList(RootConfigDir()).Sites()) {
            if (site.ConfigDir == dir) {
                const TSiteRun run = TSiteHistory(dir).Last();
                const std::vector<TAlert> alerts = TSiteAlerts::AfterRun(site, run);
                Alert(alerts);
                Report(TAlertDelivery(RootConfigDir()).AfterRun(site, run, alerts));
                return;
            }
        }
    } catch (const EMurnoError& error) {
        FErr << Texts::Sites::AlertNotShown(error.what()) << '\n';  // the status stays the run's
    }
}

void TCommandLine::AlertOverdue() {
    // The present time in whole seconds since the epoch is what OverdueSites compares against;
    // failures here are reported but never change the exit status.
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    try {
        const std::vector<TAlert> alerts = TSiteAlerts::OverdueSites(RootConfigDir(), now);
        Alert(alerts);
        Report(TAlertDelivery(RootConfigDir()).Mail(alerts));
    } catch (const EMurnoError& error) {
        FErr << Texts::Sites::AlertNotShown(error.what()) << '\n';
    }
}

void TCommandLine::Alert(const std::vector<TAlert>& alerts) {
    // Without a session bus (cron) or a notification service the exit status and standard
    // error, which already tell the failure, are the alert.
    if (alerts.empty() || !TDesktopNotifier::SessionBusAvailable()) {
        return;
    }
    for (const TAlert& alert : alerts) {
        // The first notification that fails (a non-empty message) stops the rest without a report;
        // the exit status and standard error still carry the failure.
        if (!TDesktopNotifier::Show(alert).empty()) {
            return;
        }
    }
}

void TCommandLine::Report(const std::vector<std::string>& problems) {
    for (const std::string& problem : problems) {
        FErr << problem << '\n';
    }
}

// The settings of the site being worked on: the folder of the --site or --all site when one is
// set, else the --config folder.
TdmUtils TCommandLine::Utils() const {
    return TdmUtils::WithConfigDir(FSiteDir.empty() ? FConfigDir : FSiteDir);
}

// Run searches this table in order. Value says where a command's argument comes from: nothing, the
// next word, the text after the name, or (Rest) the remaining words, which the handler reads from
// FArgs itself.
std::span<const TCommandLine::TCommand> TCommandLine::Commands() {
    using F = TValueForm;
    static constexpr TCommand cCommands[] = {
        {"--all", F::None,
         [](TCommandLine& line, const std::string&) {
             if (!line.FSiteName.empty()) {
                 return line.Usage(Texts::Cli::WrongArgumentCount("--all"));  // one site or all
             }
             return line.BackupAll();
         }},
        {"--help", F::None, [](TCommandLine& line, const std::string&) { return line.Help(); }},
        {"--restore", F::Rest,
         [](TCommandLine& line, const std::string&) { return line.Restore(); }},
        {"--version", F::None,
         [](TCommandLine& line, const std::string&) { return line.Version(); }},
        {"--set", F::NextArgument,
         [](TCommandLine& line, const std::string& assignment) { return line.Set(assignment); }},
        {"--set-password", F::NextArgument,
         [](TCommandLine& line, const std::string& key) { return line.SetPassword(key); }},
        {"--get", F::NextArgument,
         [](TCommandLine& line, const std::string& key) { return line.Get(key); }},
        {"--trust-server", F::None,
         [](TCommandLine& line, const std::string&) { return line.TrustServer({}); }},
        {"--trust-server=", F::AfterEquals,
         [](TCommandLine& line, const std::string& typed) {
             // FromTyped normalises the typed fingerprint; an empty result is misuse, and no
             // server is contacted.
             const std::string fingerprint = TFingerprint::FromTyped(typed);
             if (fingerprint.empty()) {
                 return line.Usage(Texts::Security::BadFingerprint);
             }
             return line.TrustServer(fingerprint);
         }},
    };
    return cCommands;
}

// AfterEquals entries match by prefix and the others only exactly, so "--trust-server" finds the
// plain entry and "--trust-server=AB" the prefixed one.
const TCommandLine::TCommand* TCommandLine::FindCommand(const std::string& option) {
    for (const TCommand& command : Commands()) {
        const bool named = command.Value == TValueForm::AfterEquals
                               ? option.starts_with(command.Name)
                               : option == command.Name;
        if (named) {
            return &command;
        }
    }
    return nullptr;
}

// Order matters: global options come out first, the site name is turned into its folder before any
// command reads settings, and only then does FArgs[0] pick the command.
int TCommandLine::Run() {
    try {
        if (const std::string misuse = TakeGlobalOptions(); !misuse.empty()) {
            return Usage(misuse);
        }
        if (!FSiteName.empty()) {
            // Every later Utils() call then reads this site's settings instead of the --config
            // folder.
            FSiteDir = TSiteList(RootConfigDir()).Find(FSiteName).ConfigDir;
        }
        if (FArgs.empty()) {
            return BackupOne();
        }
        const std::string& option = FArgs[0];
        const TCommand* command = FindCommand(option);
        if (command == nullptr) {
            return Usage(Texts::Cli::UnknownOption(option));
        }
        // The word count includes the option itself, e.g. "--get Host" is two words and "--help"
        // one; Rest commands check their own words.
        const size_t words = command->Value == TValueForm::NextArgument ? 2 : 1;
        if (command->Value != TValueForm::Rest && FArgs.size() != words) {
            return Usage(Texts::Cli::WrongArgumentCount(option));
        }
        std::string value;
        if (command->Value == TValueForm::NextArgument) {
            value = FArgs[1];
        } else if (command->Value == TValueForm::AfterEquals) {
            // E.g. "--trust-server=AB:CD" hands "AB:CD" to the handler.
            value = option.substr(command->Name.size());
        }
        return command->Handler(*this, value);
    } catch (const EMurnoError& error) {
        // Settings that cannot be read or written.
        FErr << error.what() << '\n';
        return cUnusable;
    }
}

// One backup, then the alerts for that run and for overdue sites; the status returned is the
// run's, whatever the alerts meet.
int TCommandLine::BackupOne() {
    const int status = Backup();
    AlertAfterRun(status);
    AlertOverdue();
    return status;
}

// Backs up the site Utils names once no required setting is missing, then ranks the outcome: a
// signal first, then no archive as failure, then unreadable folders or left-out files as
// incomplete.
int TCommandLine::Backup() {
    // First: every thread started later inherits the blocked signals.
    const auto cancel = std::make_shared<TCancel>();
    const TSignalWatch signals(cancel);
    TdmUtils dmUtils = Utils();
    const std::string missing = TSettingsCheck::MissingSetting(TSettingsFile(dmUtils.AppCfgFile()));
    if (!missing.empty()) {
        FErr << missing << '\n';
        return cUnusable;
    }
    const TRegionalSettings rs = TRegionalSettings::FromSystem();
    // Only the process's own standard output can be a terminal.
    const bool terminal = &FOut == &std::cout && isatty(STDOUT_FILENO) == 1;
    auto reporter = std::make_shared<TConsoleReporter>(FOut, FErr, FErrIsOut, FQuiet, rs, terminal);
    try {
        TWorkerOptions options;
        options.Full = FFull;
        const TRunResult result =
            TFtpThread::Run(std::move(dmUtils), reporter, rs, std::move(options), cancel);
        int status = cArchiveWritten;
        if (signals.Signal() != 0) {
            status = cSignalBase + signals.Signal();
        } else if (result.ArchivePath.empty()) {
            status = cBackupFailed;
        } else if (result.UnreadableFolders > 0 || result.LeftOutFiles > 0) {
            status = cArchiveIncomplete;
        }
        // The hint carries the exact --trust-server line for this site, as TrustCommand builds it.
        if (reporter->MetUntrustedServer()) {
            reporter->Note(Texts::Security::TrustCommandHint(TrustCommand()), true);
        }
        if (!result.LogFailure.empty()) {
            reporter->Note(Texts::Cli::RunLogMissing(result.LogFailure), true);
        } else if (!result.LogPath.empty()) {
            // The second argument is true here only when the status is not a complete archive.
            reporter->Note(Texts::Cli::RunLogAt(result.LogPath), status != cArchiveWritten);
        }
        return status;
    } catch (const EMurnoError& error) {
        FErr << error.what() << '\n';
        // Errors thrown out of the run map through FailureStatus, so a busy lock gives
        // cBackupRunning and every other kind cBackupFailed.
        return FailureStatus(error.Kind());
    }
}

// Only Busy is told apart; each other listed kind, and any value outside the enumeration, gives
// cBackupFailed.
int TCommandLine::FailureStatus(TErrorKind kind) {
    switch (kind) {
        case TErrorKind::Busy:
            return cBackupRunning;
        case TErrorKind::LoginRefused:
        case TErrorKind::HostNotFound:
        case TErrorKind::ConnectionRefused:
        case TErrorKind::Unreachable:
        case TErrorKind::TimedOut:
        case TErrorKind::ConnectionLost:
        case TErrorKind::Tls:
        case TErrorKind::Untrusted:
        case TErrorKind::ServerRefused:
        case TErrorKind::NotFound:
        case TErrorKind::Transient:
        case TErrorKind::TooManyConnections:
        case TErrorKind::Protocol:
        case TErrorKind::AddressUnusable:
        case TErrorKind::ReplyTooLong:
        case TErrorKind::ScriptFailed:
        case TErrorKind::DiskFull:
        case TErrorKind::LocalPermission:
        case TErrorKind::LocalFile:
        case TErrorKind::NoResources:
        case TErrorKind::Settings:
        case TErrorKind::Cancelled:
        case TErrorKind::Internal:
            return cBackupFailed;
    }
    return cBackupFailed;
}

// Takes "key=value" split at the first '=', so "name=a=b" stores "a=b" under name; ToStore checks
// and converts the value before anything is written.
int TCommandLine::Set(const std::string& assignment) {
    const size_t equals = assignment.find('=');
    if (equals == std::string::npos) {
        return Usage(Texts::Cli::SetExpectsAssignment);
    }
    const std::string name = assignment.substr(0, equals);
    const TSettingRow* row = TSettingsTable::Find(name);
    if (row != nullptr && row->Cli == TCliAccess::SetPassword) {
        // A password on the command line would show in the process list and shell history.
        return Usage(Texts::Cli::PasswordNeedsSetPassword(row->Key));
    }
    // Unknown keys and keys not settable from the command line both get the list of settable keys.
    if (row == nullptr || row->Cli != TCliAccess::Set) {
        return Usage(Texts::Cli::UnknownSetKey(name, TSettingsTable::KeyNames(TCliAccess::Set)));
    }
    std::string stored;
    try {
        stored = TSettingsTable::ToStore(*row, assignment.substr(equals + 1));
    } catch (const EMurnoError& error) {
        // A value ToStore rejects is shown as misuse, and the settings file is left untouched.
        return Usage(error.what());
    }
    const TdmUtils dmUtils = Utils();
    TSettingsFile(dmUtils.AppCfgFile()).WriteString(SettingKeys::Section, row->Key, stored);
    return cDone;
}

// Reads the password as one line of standard input rather than as an argument; only a terminal
// gets the prompt and hidden echo, so a piped line is read silently.
int TCommandLine::SetPassword(const std::string& name) {
    const TSettingRow* row = TSettingsTable::Find(name);
    if (row == nullptr || row->Cli != TCliAccess::SetPassword) {
        return Usage(Texts::Cli::UnknownPasswordKey(
            name, TSettingsTable::KeyNames(TCliAccess::SetPassword)));
    }
    std::string password;
    {
        // The block restores echo before anything else is written.
        TEchoOff echoOff;
        if (echoOff.Active()) {
            FErr << Texts::Cli::PasswordPrompt << std::flush;
        }
        const bool read = static_cast<bool>(std::getline(FIn, password));
        if (echoOff.Active()) {
            FErr << '\n';
        }
        if (!read) {
            return Usage(Texts::Cli::MissingPasswordLine);
        }
    }
    // A trailing carriage return from a CRLF line is dropped; other spaces are kept as part of the
    // password.
    if (!password.empty() && password.back() == '\r') {
        password.pop_back();
    }
    const TdmUtils dmUtils = Utils();
    TSettingsFile(dmUtils.AppCfgFile())
        .WriteString(SettingKeys::Section, row->Key, dmUtils.ToFish(password));
    return cDone;
}

// Prints a setting for any key in the table: a password only as set or not set, an integer through
// ReadInteger, text and choices as stored.
int TCommandLine::Get(const std::string& name) {
    const TSettingRow* row = TSettingsTable::Find(name);
    if (row == nullptr) {
        return Usage(Texts::Cli::UnknownKey(name));
    }
    const TdmUtils dmUtils = Utils();
    const TSettingsFile Ini(dmUtils.AppCfgFile());
    switch (row->Kind) {
        case TSettingKind::Password:
            FOut << (TSettingsTable::Read(Ini, *row).empty() ? Texts::Cli::PasswordNotSet
                                                             : Texts::Cli::PasswordSet);
            break;
        case TSettingKind::Integer:
            FOut << TSettingsTable::ReadInteger(Ini, *row);
            break;
        case TSettingKind::Folder: {
            const std::string value = TSettingsTable::Read(Ini, *row);
            FOut << (value.empty() ? dmUtils.AppDataDir() : value);  // where the archives go
            break;
        }
        case TSettingKind::Text:
        case TSettingKind::Choice:
            FOut << TSettingsTable::Read(Ini, *row);
            break;
    }
    FOut << '\n';
    return cDone;
}

// Connects to the configured server to see its identity, then stores trust in it: with a
// fingerprint given, only if it matches exactly; without one, at once if it is already known, else
// after the person types "ano" or "a", in any case and with surrounding spaces ignored.
int TCommandLine::TrustServer(const std::string& fingerprint) {
    namespace S = Texts::Security;
    const TdmUtils dmUtils = Utils();
    const TServerTrust trust(TRunSettings::Read(TSettingsFile(dmUtils.AppCfgFile()), dmUtils),
                             dmUtils.AppCfgDir());
    TServerIdentity presented;
    try {
        // A failed connection stores nothing and returns cBackupFailed.
        presented = trust.Probe();
    } catch (const EMurnoError& error) {
        FErr << error.what() << '\n';
        return cBackupFailed;
    }
    // For a changed key the refusal text comes before the description.
    if (presented.Trust == TTrustState::Changed) {
        FOut << TIdentityText::Refusal(presented) << '\n';
    }
    FOut << TIdentityText::Describe(presented);
    if (!fingerprint.empty()) {
        // Compared as strings, the typed side already normalised by FromTyped.
        if (presented.Fingerprint != fingerprint) {
            FErr << S::FingerprintDiffers(presented.Fingerprint, fingerprint) << ' '
                 << S::TrustNotStored << '\n';
            return cBackupFailed;
        }
    } else if (presented.Trust == TTrustState::Known) {
        FOut << S::AlreadyTrusted << '\n';
        return cDone;
    } else {
        FOut << S::TrustPrompt << std::flush;
        std::string answer;
        // End of input leaves the answer empty, which counts as a refusal.
        std::getline(FIn, answer);
        answer = TText::LowerAscii(Trimmed(answer));
        if (answer != "ano" && answer != "a") {
            FOut << '\n' << S::TrustNotStored << '\n';
            return cBackupFailed;
        }
    }
    trust.Trust(presented);
    FOut << S::TrustStored << '\n';
    return cDone;
}

// Builds the line a person can paste to trust this site's server: folders are made absolute where
// possible and shell-quoted, and a site reached through --all, which has no --site name, is named
// by its own settings folder.
std::string TCommandLine::TrustCommand() const {
    // Pasted as it is, from any folder.
    const auto folder = [](const std::string& path) {
        std::error_code unknown;
        const auto absolute = std::filesystem::absolute(std::filesystem::u8path(path), unknown);
        // If the absolute path cannot be worked out, the path is kept as given.
        return TText::ShellQuoted(unknown ? path : absolute.string());
    };
    std::string command = "murno-backup --trust-server";
    if (FSiteName.empty() && !FSiteDir.empty()) {
        return command + " --config " + folder(FSiteDir);  // a site of --all
    }
    if (!FConfigDir.empty()) {
        command += " --config " + folder(FConfigDir);
    }
    if (!FSiteName.empty()) {
        command += " --site " + TText::ShellQuoted(FSiteName);
    }
    return command;
}

// Reads the words after --restore: flags, a --to folder and exactly one archive; another word
// starting with "--" or a second archive is misuse. Files and database are both restored unless
// one of the two only flags is given, and giving both is misuse.
std::string TCommandLine::ReadRestoreRequest(TRestoreRequest& request, bool& yes,
                                             bool& dryRun) const {
    namespace T = Texts::Restore;
    constexpr std::string_view cToIs = "--to=";
    bool filesOnly = false;
    bool databaseOnly = false;
    // Starts at 1 to skip the --restore word itself.
    for (size_t i = 1; i < FArgs.size(); ++i) {
        const std::string& arg = FArgs[i];
        if (arg == "--yes") {
            yes = true;
        } else if (arg == "--dry-run") {
            dryRun = true;
        } else if (arg == "--files-only") {
            filesOnly = true;
        } else if (arg == "--database-only") {
            databaseOnly = true;
        } else if (arg == "--all") {
            request.All = true;
        } else if (arg == "--to" || arg.starts_with(cToIs)) {
            request.To = arg == "--to" ? (i + 1 < FArgs.size() ? FArgs[++i] : std::string())
                                       : arg.substr(cToIs.size());
            if (request.To.empty()) {
                return T::cMissingToFolder;
            }
        } else if (arg.starts_with("--") || !request.Archive.empty()) {
            return T::UnknownRestoreOption(arg);
        } else {
            request.Archive = arg;
        }
    }
    if (request.Archive.empty()) {
        return T::cMissingRestoreArchive;
    }
    if (filesOnly && databaseOnly) {
        return T::cFilesAndDatabaseOnly;
    }
    request.Files = !databaseOnly;
    request.Database = !filesOnly;
    return {};
}

bool TCommandLine::Confirmed() {
    FOut << Texts::Restore::cConfirm << std::flush;
    std::string answer;
    std::getline(FIn, answer);
    // Only the whole word "ano", in any case, confirms; unlike the trust prompt, "a" does not.
    return TText::LowerAscii(Trimmed(answer)) == "ano";
}

// Checks the request, prepares the restore and prints its plan; a dry run stops there, otherwise
// --yes or a typed confirmation is needed before Execute. Statuses follow Backup's, with cDone as
// success.
int TCommandLine::Restore() {
    namespace T = Texts::Restore;
    TRestoreRequest request;
    bool yes = false;
    bool dryRun = false;
    if (const std::string misuse = ReadRestoreRequest(request, yes, dryRun); !misuse.empty()) {
        return Usage(misuse);
    }
    // Only a person at a terminal (or whoever hands the line its own input) can answer.
    const bool canAsk = &FIn != &std::cin || isatty(STDIN_FILENO) == 1;
    // Without --yes or --dry-run the confirmation must be askable, so a run with no terminal stops
    // here before anything is touched.
    if (!yes && !dryRun && !canAsk) {
        return Usage(T::cConfirmNeedsTerminal);
    }
    const auto cancel = std::make_shared<TCancel>();
    const TSignalWatch signals(cancel);
    TdmUtils dmUtils = Utils();
    const std::string missing = TSettingsCheck::MissingSetting(TSettingsFile(dmUtils.AppCfgFile()));
    if (!missing.empty()) {
        FErr << missing << '\n';
        return cUnusable;
    }
    const TRegionalSettings rs = TRegionalSettings::FromSystem();
    auto reporter = std::make_shared<TConsoleReporter>(FOut, FErr, FErrIsOut, FQuiet, rs, false);
    TRestoreRun run(std::move(dmUtils), reporter, rs, {}, cancel);
    try {
        run.Prepare(request);
    } catch (const EMurnoError& error) {
        // A failure caused by a stop reports the signal status, not the error.
        if (signals.Signal() != 0) {
            return cSignalBase + signals.Signal();
        }
        FErr << error.what() << '\n';
        if (reporter->MetUntrustedServer()) {
            reporter->Note(Texts::Security::TrustCommandHint(TrustCommand()), true);
        }
        return FailureStatus(error.Kind());
    }
    for (const std::string& line : run.PlanLines(true)) {
        FOut << line << '\n';
    }
    FOut << std::flush;
    if (dryRun) {
        return cDone;
    }
    if (!yes && !Confirmed()) {
        // Declining returns cBackupFailed and leaves everything as it was.
        FOut << T::cNotConfirmed << '\n';
        return cBackupFailed;
    }
    const TRestoreResult result = run.Execute();
    int status = cDone;
    if (signals.Signal() != 0) {
        status = cSignalBase + signals.Signal();
    } else if (!result.Done) {
        status = cBackupFailed;
    } else if (result.LeftOutFiles > 0) {
        status = cArchiveIncomplete;
    }
    if (reporter->MetUntrustedServer()) {
        reporter->Note(Texts::Security::TrustCommandHint(TrustCommand()), true);
    }
    if (!result.LogFailure.empty()) {
        reporter->Note(Texts::Cli::RunLogMissing(result.LogFailure), true);
    } else if (!result.LogPath.empty()) {
        reporter->Note(Texts::Cli::RunLogAt(result.LogPath), status != cDone);
    }
    return status;
}

int TCommandLine::Help() {
    FOut << Texts::Cli::Help(TSettingsTable::KeyNames(TCliAccess::Set),
                             TSettingsTable::KeyNames(TCliAccess::SetPassword));
    return cDone;
}

int TCommandLine::Version() {
    FOut << "murno-backup " << MURNO_VERSION << '\n';
    return cDone;
}

// Every misuse ends here: the message, then the SeeHelp text, with cUnusable as the status.
int TCommandLine::Usage(const std::string& error) {
    FErr << error << Texts::Cli::SeeHelp << '\n';
    return cUnusable;
}
