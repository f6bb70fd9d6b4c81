#pragma once

#include <QMainWindow>
#include <QString>
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/TReportSink.h"
#include "app/TRestoreChoice.h"
#include "backup/base/TCancel.h"
#include "settings/TLocalTime.h"
#include "settings/TRegionalSettings.h"

class QAction;
class QLabel;
class QPushButton;
class QTimer;
class QEvent;
class TDialogService;
class TGuiPost;
class TRestoreRun;
struct TRestorePrepared;
struct TRestoreResult;
class TGuiReporter;
class TReporter;
class TdmUtils;

namespace Ui {
class TfrmMain;
}

// The program's only permanent window: the Backup, Preferences and Quit tiles, the progress
// and end of the running backup, its log and the status bar with the download speed. While a
// backup runs the Backup tile stops it; closing the window then asks first.
class TfrmMain : public QMainWindow, public TReportSink {
    Q_OBJECT

  public:
    using TRegionalSource = std::function<TRegionalSettings()>;
    using TClock = std::function<TLocalTime()>;

    // The dialog service defaults to the desktop's message boxes.
    explicit TfrmMain(std::shared_ptr<TDialogService> dialogs = nullptr);
    ~TfrmMain() override;

    // The utility module must outlive the window.
    void AttachUtils(const TdmUtils& dmUtils);

    // The reporting channel's end (TReportSink).
    QObject* SinkContext() override;
    void ShowLogLine(const std::string& message) override;
    void ShowSpeed(const std::string& speed) override;
    void ShowProgress(const TProgress& progress) override;
    void ShowRunEnd(const TRunSummary& summary) override;
    void ShowUntrustedServer(const TServerIdentity& identity) override;
    void ShowRetry(const TRetryNotice& notice) override;
    void SetRunning(bool running) override;
    // True while a backup runs or a restore goes (from its choice to its end).
    bool Running() const { return FRunning || FRestoring.has_value(); }
    // True from the start of a backup this window started until it has ended.
    bool Busy() const { return FBusy; }
    // The speed last shown; empty when none is shown.
    const std::string& SpeedText() const { return FSpeedText; }

    void pnlBackupClick();
    void pnlPreferencesClick();
    void pnlQuitClick();
    void btnOpenFolderClick();
    // "Obnovit…": the archive and what of it, the plan and its question, then the restore.
    void RestoreClick();
    // True from the choice of a restore until it has ended and let its server go.
    bool Restoring() const { return FRestoring.has_value(); }

    // How long closing waits for a stopped backup's clean-up.
    static constexpr int cStopWaitMs = 20000;
    // How long after a start the Backup tile ignores presses before it becomes the stop
    // action (a double press of Enter must not stop the run it started); moving the focus
    // off the tile makes it the stop action at once.
    static constexpr int cStopArmMs = 1000;

    std::shared_ptr<TReporter> Reporter() const;
    // True while a worker may still hold the reporter.
    bool WorkerMayBeAlive() const;
    // After the event loop: while a worker may still run, the process ends here at once
    // (it is not waited for; the system releases its lock); otherwise exitCode is returned.
    int FinishProgram(int exitCode) const;

    // Seams for the regional settings (re-read when the system announces a change) and the
    // clock behind the log's time stamps.
    void SetRegionalSource(TRegionalSource source);
    void SetClock(TClock clock);

  signals:
    // A backup has ended and its clean-up is done; the Backup tile is ready again.
    void RunEnded();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void FormShow();
    void FormClose();
    void ShowLogPanel();
    bool CheckSettings();
    // What keeps a backup from starting (a setting missing, a settings file unreadable),
    // empty when nothing does.
    std::string SettingsProblem() const;
    void AppendLogEntry(const std::string& text);
    void RenderPictures();
    // The Backup tile reads as a stop action while a run goes, once armed.
    void ShowBusy(bool busy);
    // A started run's tile becomes its stop action.
    void ArmStop();
    // The run's status line: its progress and the wait before a retry.
    void ShowStatus();
    // The first-start hint while the FTP settings are missing.
    void ShowSettingsHint();
    // Asks the running backup to stop and waits (events still flow) for its clean-up, at
    // most cStopWaitMs; true when it has ended.
    bool StopAndWait();
    // Height of the window: fixed while the log is hidden; the remembered one when the log is
    // revealed, afterwards the one the person chose; never taller or wider than the screen.
    void FitHeight(bool reveal);
    // After the window grew downwards: moves it up as far as its frame would reach below the
    // screen, never above the screen's top, so the title bar stays on screen.
    void KeepBottomOnScreen();
    void MoveFocus(QWidget* tile, int step);
    // After a run refused by the server's identity: shows it and asks whether to trust it for
    // good (and to run again); for a changed key after a warning that names both keys.
    void AskTrust();

    // The restore's action (a shortcut, the Backup tile's menu, a button of the run's end).
    void SetupRestore();
    // Restore may start only while nothing runs.
    void ShowRestoreAvailable();
    // Makes the plan of the choice off this thread.
    void StartRestore(const TRestoreChoice& choice);
    void RestorePlanned(const TRestorePrepared& prepared);
    // Lets a prepared run go off this thread, then ends the restore with the text.
    void AbandonRestore(TRunOutcome outcome, const std::string& text);
    void RestoreExecuted(const TRestoreResult& result);
    // The restore's end in the run's panel; asks about a server nobody trusts.
    void EndRestore(TRunOutcome outcome, const std::string& text, const std::string& recordPath);
    void ShowOutcomeIcon(TRunOutcome outcome);
    // The stop and close questions and the stop's status name the run that goes.
    const char* StopQuestion() const;
    const char* StoppingText() const;

    // A tile: its panel, picture and label all answer a click.
    struct TTile {
        std::array<QWidget*, 3> Parts;
        void (TfrmMain::*Click)();
    };

    std::unique_ptr<Ui::TfrmMain> ui;
    std::array<TTile, 3> FTiles{};
    std::shared_ptr<TDialogService> FDialogs;
    std::shared_ptr<TGuiReporter> FReporter;
    const TdmUtils* dmUtils = nullptr;
    TRegionalSource FRegionalSource;
    TClock FClock;
    TRegionalSettings Rs;
    QLabel* FStatusPanels[4] = {};
    std::atomic<bool> FRunning{false};
    TCancelPtr FCancel;            // the running backup's, until the next starts
    bool FCloseConfirmed = false;  // the stop question was answered yes on the way out
    int FFullHeight = 0;           // window height with the log shown
    std::string FArchiveFolder;    // of the last successful run
    std::string FSpeedText;
    QString FProgressText;          // the status line without the retry
    QString FRetryText;             // the coming retry, while its wait lasts
    QTimer* FRetryTimer = nullptr;  // ends the retry's wait
    QTimer* FArmTimer = nullptr;    // makes the tile of a started run its stop action
    bool FBusy = false;             // a run this window started has not ended yet
    bool FStopArmed = false;        // the Backup tile stops the run
    bool FShown = false;
    bool FLogStarted = false;                   // an entry was added since the log was last cleared
    std::optional<TServerIdentity> FUntrusted;  // of the run that has just failed
    QAction* FRestoreAction = nullptr;
    QPushButton* FRestoreButton = nullptr;
    std::shared_ptr<TGuiPost> FPost;           // the workers' way back to this window
    std::shared_ptr<TRestoreRun> FRestoreRun;  // while its plan is made and asked about
    std::optional<TRestoreChoice> FRestoring;  // of the restore that goes
    std::optional<TServerIdentity> FRestoreUntrusted;
};
