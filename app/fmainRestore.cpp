// The main window's restore: its action, the choice and plan, the run and its end.
#include <QAction>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include "app/TDialogService.h"
#include "app/TGuiPost.h"
#include "app/TGuiReporter.h"
#include "app/TRestoreText.h"
#include "app/TTrustQuestion.h"
#include "app/fmain.h"
#include "backup/run/TRestoreRun.h"
#include "backup/run/TRestoreThread.h"
#include "backup/run/TServerTrust.h"
#include "common/EMurnoError.h"
#include "common/Texts.h"
#include "settings/TRunSettings.h"
#include "settings/TSettingsFile.h"
#include "settings/TdmUtils.h"
#include "ui_fmain.h"

namespace {

QString U(const char* text) {
    return QString::fromUtf8(text);
}

}  // namespace

// Builds one restore action reached three ways: Ctrl+R within the window, the Backup tile's
// context menu, and a run-panel button that triggers the action rather than calling RestoreClick
// itself. FPost, made here, is the object through which the worker callbacks reach RestorePlanned,
// RestoreExecuted and EndRestore, so it must exist before StartRestore runs.
void TfrmMain::SetupRestore() {
    namespace T = Texts::RestoreWindow;
    FPost = std::make_shared<TGuiPost>(this);
    FRestoreAction = new QAction(U(T::cAction), this);
    FRestoreAction->setObjectName(QStringLiteral("actRestore"));
    FRestoreAction->setToolTip(U(T::cActionTip));
    FRestoreAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    FRestoreAction->setShortcutContext(Qt::WindowShortcut);
    connect(FRestoreAction, &QAction::triggered, this, &TfrmMain::RestoreClick);
    addAction(FRestoreAction);
    // Beside the backup: the Backup tile's menu.
    ui->pnlBackup->addAction(FRestoreAction);
    ui->pnlBackup->setContextMenuPolicy(Qt::ActionsContextMenu);
    // And in the end of a run, under the archive's folder.
    FRestoreButton = new QPushButton(U(T::cAction), ui->pnlRun);
    FRestoreButton->setObjectName(QStringLiteral("btnRestore"));
    FRestoreButton->setToolTip(U(T::cActionTip));
    FRestoreButton->hide();
    connect(FRestoreButton, &QPushButton::clicked, FRestoreAction, &QAction::trigger);
    // The static_cast requires pnlRun's layout to be a QGridLayout; the button takes row 3, column
    // 2.
    static_cast<QGridLayout*>(ui->pnlRun->layout())->addWidget(FRestoreButton, 3, 2);
    // Keyboard order runs open-folder, restore, log.
    setTabOrder(ui->btnOpenFolder, FRestoreButton);
    setTabOrder(FRestoreButton, ui->mLog);
}

// Restore is offered only while the window is neither busy, nor running a backup, nor already
// restoring; the button gets its own enabled state alongside the action it triggers.
void TfrmMain::ShowRestoreAvailable() {
    const bool available = !FBusy && !FRunning && !FRestoring;
    FRestoreAction->setEnabled(available);
    FRestoreButton->setEnabled(available);
}

// While a restore is under way the stop prompt and the stopping text speak of the restore;
// otherwise the backup's texts apply.
const char* TfrmMain::StopQuestion() const {
    return FRestoring ? Texts::RestoreWindow::cStopQuestion : Texts::Window::StopQuestion;
}

const char* TfrmMain::StoppingText() const {
    return FRestoring ? Texts::RestoreWindow::cStopping : Texts::Window::Stopping;
}

void TfrmMain::RestoreClick() {
    // Repeats the availability guard, so a trigger that arrives anyway starts nothing.
    if (FBusy || FRunning || FRestoring) {
        return;
    }
    if (!CheckSettings()) {
        ShowSettingsHint();
        return;
    }
    TRestoreChoice proposed;
    try {
        // If the archive list cannot be read, Archive keeps its default and the dialog opens with
        // no proposal.
        proposed.Archive = TRestoreRun::LatestArchive(*dmUtils);
    } catch (const EMurnoError&) {
        // An unreadable list of archives proposes none; the person picks one.
    }
    // An empty optional means the dialog was dismissed, and nothing changes.
    const std::optional<TRestoreChoice> choice = FDialogs->ChooseRestore(this, proposed);
    if (choice) {
        StartRestore(*choice);
    }
}

void TfrmMain::StartRestore(const TRestoreChoice& choice) {
    ShowLogPanel();
    ui->imgResult->clear();
    ui->edtArchivePath->hide();
    ui->btnOpenFolder->hide();
    FRestoreButton->hide();
    // FRestoring keeps the whole choice so EndRestore can start it again after a trust answer; a
    // fresh FCancel is shared with the new run.
    FRestoring = choice;
    FRestoreUntrusted.reset();
    FCancel = std::make_shared<TCancel>();
    FProgressText = U(Texts::RestoreWindow::cPlanning);
    FRetryText.clear();
    ShowStatus();
    // A 0..0 range makes the bar indeterminate while the plan is made.
    ui->pbProgress->setRange(0, 0);
    ui->pbProgress->show();
    // Stop starts disarmed; RestorePlanned calls ArmStop only once the plan is confirmed.
    FStopArmed = false;
    ShowBusy(true);
    FArmTimer->start();

    TRestoreRequest request;
    request.Archive = choice.Archive;
    request.Files = choice.Files;
    request.Database = choice.Database;
    // Prepare reports through the callback, which only posts. RestorePlanned itself runs through
    // FPost, captured by value so the callback keeps it alive.
    FRestoreRun = std::make_shared<TRestoreRun>(*dmUtils, FReporter, Rs, TWorkerOptions{}, FCancel);
    try {
        TRestoreThread::Prepare(FRestoreRun, request,
                                [this, post = FPost](const TRestorePrepared& prepared) {
                                    post->Post([this, prepared] { RestorePlanned(prepared); });
                                });
    } catch (const EMurnoError& e) {
        // When Prepare throws no callback will come, so the run is dropped and the restore ends at
        // once with the error text.
        FRestoreRun.reset();
        EndRestore(TRunOutcome::Failure, Texts::RestoreWindow::cFailed + std::string(e.what()), {});
    }
}

void TfrmMain::RestorePlanned(const TRestorePrepared& prepared) {
    namespace T = Texts::RestoreWindow;
    // A cancel requested during planning wins over whatever the plan found.
    if (FCancel->Requested()) {
        AbandonRestore(TRunOutcome::Cancelled, T::cInterrupted);
        return;
    }
    if (!prepared.Ready) {
        // A refused plan may carry an untrusted server identity; EndRestore then asks whether to
        // trust it and may restart the same choice.
        FRestoreUntrusted = prepared.Untrusted;
        AbandonRestore(TRunOutcome::Failure, T::cFailed + prepared.Error);
        return;
    }
    FProgressText.clear();
    ShowStatus();
    const std::string question =
        TRestoreText::PlanQuestion(prepared.Archive, prepared.Counts, prepared.Names);
    // The default answer is No, so the plan has to be confirmed explicitly; declining ends as
    // Incomplete, not as a failure.
    if (!FDialogs->Confirm(this, T::cPlanCaption, question, TDefaultAnswer::No)) {
        AbandonRestore(TRunOutcome::Incomplete, Texts::Restore::cNotConfirmed);
        return;
    }
    // The answer was deliberate: the tile stops the restore from now on.
    ArmStop();
    try {
        // Execute is handed the run itself; its result comes back through FPost into
        // RestoreExecuted.
        TRestoreThread::Execute(std::move(FRestoreRun),
                                [this, post = FPost](const TRestoreResult& result) {
                                    post->Post([this, result] { RestoreExecuted(result); });
                                });
    } catch (const EMurnoError& e) {
        AbandonRestore(TRunOutcome::Failure, T::cFailed + std::string(e.what()));
    }
}

void TfrmMain::AbandonRestore(TRunOutcome outcome, const std::string& text) {
    // The run is taken out of FRestoreRun first, so a second abandon finds none. Without a run the
    // restore ends at once; otherwise Abandon winds the run down and its callback posts EndRestore
    // with the same outcome and text.
    auto run = std::move(FRestoreRun);
    if (!run) {
        EndRestore(outcome, text, {});
        return;
    }
    try {
        TRestoreThread::Abandon(std::move(run), [this, post = FPost, outcome, text] {
            post->Post([this, outcome, text] { EndRestore(outcome, text, {}); });
        });
    } catch (const EMurnoError&) {
        EndRestore(outcome, text, {});  // the run went here, on this thread
    }
}

void TfrmMain::RestoreExecuted(const TRestoreResult& result) {
    // The result decides both outcome and summary; its LogPath becomes the record shown in the run
    // panel.
    EndRestore(TRestoreText::Outcome(result), TRestoreText::Summary(Rs, result), result.LogPath);
}

void TfrmMain::ShowOutcomeIcon(TRunOutcome outcome) {
    // Success shows the apply icon and Failure the critical one; every other outcome, such as
    // Cancelled or Incomplete, shows a warning. The pixmap is square at the label's height, e.g.
    // 24 px gives 24×24.
    QStyle::StandardPixmap icon = QStyle::SP_MessageBoxWarning;
    if (outcome == TRunOutcome::Success) {
        icon = QStyle::SP_DialogApplyButton;
    } else if (outcome == TRunOutcome::Failure) {
        icon = QStyle::SP_MessageBoxCritical;
    }
    const int side = ui->imgResult->height();
    ui->imgResult->setPixmap(style()->standardIcon(icon).pixmap(QSize(side, side)));
}

void TfrmMain::EndRestore(TRunOutcome outcome, const std::string& text,
                          const std::string& recordPath) {
    // The choice is copied before FRestoring is cleared, because a trust answer further down may
    // restart it.
    const TRestoreChoice choice = FRestoring.value_or(TRestoreChoice{});
    FRestoring.reset();
    ShowSpeed(std::string());
    FRetryTimer->stop();
    FRetryText.clear();
    FProgressText.clear();
    ShowOutcomeIcon(outcome);
    ui->lblStatus->setText(QString::fromStdString(text));
    const bool success = outcome == TRunOutcome::Success;
    // A success fills the bar to 1000 of 1000 and shows it; any other outcome hides it at 0.
    ui->pbProgress->setRange(0, 1000);
    ui->pbProgress->setValue(success ? 1000 : 0);
    ui->pbProgress->setVisible(success);
    FArchiveFolder.clear();
    const bool recorded = !recordPath.empty();
    // A non-empty recordPath is shown, and its folder becomes FArchiveFolder for the open-folder
    // button.
    if (recorded) {
        FArchiveFolder = QFileInfo(QString::fromStdString(recordPath)).absolutePath().toStdString();
        ui->edtArchivePath->setText(QString::fromStdString(recordPath));
        ui->edtArchivePath->setToolTip(U(Texts::RestoreWindow::cRecordPathTip));
        ui->edtArchivePath->setCursorPosition(0);
    }
    ui->edtArchivePath->setVisible(recorded);
    ui->btnOpenFolder->setVisible(recorded);
    FRestoreButton->show();
    // Busy follows FRunning, so a backup still running keeps the window busy.
    ShowBusy(FRunning);
    ui->pnlRun->show();
    FitHeight(false);

    // Only a plan refused for an untrusted server goes on. The identity is taken and cleared
    // first, so the question comes once per refusal.
    if (!FRestoreUntrusted) {
        return;
    }
    const TServerIdentity identity = *FRestoreUntrusted;
    FRestoreUntrusted.reset();
    if (!TTrustQuestion::Ask(*FDialogs, this, identity)) {
        return;
    }
    try {
        // The trust store is built from the current run settings and the config folder; a failure
        // is shown, and no restart is offered.
        const TServerTrust trust(TRunSettings::Read(TSettingsFile(dmUtils->AppCfgFile()), *dmUtils),
                                 dmUtils->AppCfgDir());
        trust.Trust(identity);
    } catch (const EMurnoError& e) {
        FDialogs->Error(this, Texts::Window::ErrorCaption, e.what());
        return;
    }
    // Yes is the default here, because restarting the same choice is the expected next step after
    // trusting.
    if (FDialogs->Confirm(this, Texts::Security::TrustCaption,
                          Texts::RestoreWindow::cTrustStoredRestoreAgain, TDefaultAnswer::Yes)) {
        StartRestore(choice);
    }
}
