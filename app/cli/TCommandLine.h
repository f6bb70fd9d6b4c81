#pragma once

#include "backup/run/TRestoreRun.h"

#include <istream>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/TErrorKind.h"
#include "settings/TdmUtils.h"
#include "sites/TAlert.h"

// The command-line tool for scheduled backups: one backup with the window's settings, or
// one settings change or query. Run returns the process exit status.
class TCommandLine {
  public:
    static constexpr int cDone = 0;  // a command other than a backup did what it was asked
    static constexpr int cArchiveWritten = 0;
    static constexpr int cBackupFailed = 1;
    static constexpr int cUnusable = 2;  // settings or command line
    static constexpr int cBackupRunning = 3;
    static constexpr int cArchiveIncomplete = 4;  // written, but some folders were unreadable
    // A run stopped by a signal returns cSignalBase + the signal; the program must then end
    // by that signal (TSignalWatch::EndBy), which the shell shows as the same number.
    static constexpr int cSignalBase = 128;

    // Of two statuses of runs, the one that needs attention more: unusable settings over a
    // failure over a busy lock over an incomplete archive over success.
    static int Worst(int a, int b);

    // errIsOut: out and err reach the same file, so failures need not be written twice.
    TCommandLine(std::vector<std::string> args, std::istream& in, std::ostream& out,
                 std::ostream& err, bool errIsOut = false);
    int Run();

  private:
    // How a command of the line takes its value.
    enum class TValueForm {
        None,          // --help
        NextArgument,  // --get KEY
        AfterEquals,   // --trust-server=FINGERPRINT: the name ends with "="
        Rest,          // --restore ARCHIVE [options]: the command reads the rest itself
    };
    struct TCommand {
        std::string_view Name;
        TValueForm Value;
        int (*Handler)(TCommandLine& line, const std::string& value);
    };
    static std::span<const TCommand> Commands();
    // The command the option names, or nullptr.
    static const TCommand* FindCommand(const std::string& option);

    // Takes --quiet, --full, --config DIR and --site NAME (anywhere on the line) out of the
    // arguments; the error of a line that misuses them, else empty.
    std::string TakeGlobalOptions();
    // The backup of the one site the line names, with the alerts it calls for.
    int BackupOne();
    // Backs up every site in turn; the worst status of them.
    int BackupAll();
    // The folder whose site list --site and --all use: --config DIR, else the usual one.
    std::string RootConfigDir() const;
    // On the desktop: the run just ended badly, or a scheduled site is overdue.
    void AlertAfterRun(int status);
    void AlertOverdue();
    void Alert(const std::vector<TAlert>& alerts);
    // The alert channels that failed, on standard error; the exit status stays the run's.
    void Report(const std::vector<std::string>& problems);
    TdmUtils Utils() const;
    int Backup();
    // The exit status of a run that failed before it could write its record.
    static int FailureStatus(TErrorKind kind);
    int Set(const std::string& assignment);
    int SetPassword(const std::string& key);
    int Get(const std::string& key);
    // --trust-server: shows the identity of the configured server and asks; with a
    // fingerprint ("SHA256:..."), trusts it without asking only when the server presents it.
    int TrustServer(const std::string& fingerprint);
    // The command that trusts the server of these settings, as a person would type it.
    std::string TrustCommand() const;
    // --restore ARCHIVE|latest with its options: prints the plan, asks for "ano" (unless
    // --yes or --dry-run), then puts the archive back.
    int Restore();
    // Reads the restore's own options from the line; the error of a line that misuses them.
    std::string ReadRestoreRequest(TRestoreRequest& request, bool& yes, bool& dryRun) const;
    // Asks for "ano"; true when it came.
    bool Confirmed();
    int Help();
    int Version();
    int Usage(const std::string& error);

    std::vector<std::string> FArgs;
    std::istream& FIn;
    std::ostream& FOut;
    std::ostream& FErr;
    bool FErrIsOut;
    bool FQuiet = false;
    bool FFull = false;      // every file downloaded
    std::string FConfigDir;  // empty: the usual configuration folder
    std::string FSiteName;   // --site: a site of the list kept in the configuration folder
    std::string FSiteDir;    // the settings folder of that site (or of --all's current one)
};
