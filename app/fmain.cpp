#include "app/fmain.h"

#include <QCloseEvent>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QSvgRenderer>
#include <QTextCursor>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/TGuiPost.h"
#include "app/TGuiReporter.h"
#include "app/TQtDialogService.h"
#include "app/TRunText.h"
#include "app/TTrustQuestion.h"
#include "app/fPreferences.h"
#include "backup/run/EBackupRunning.h"
#include "backup/run/TFtpThread.h"
#include "backup/run/TServerTrust.h"
#include "common/EMurnoError.h"
#include "common/Texts.h"
#include "settings/SettingKeys.h"
#include "settings/TRunSettings.h"
#include "settings/TSettingsCheck.h"
#include "settings/TSettingsFile.h"
#include "settings/TTextFormat.h"
#include "settings/TWindowPlacement.h"
#include "settings/TdmUtils.h"
#include "ui_fmain.h"

// Resources compiled into a static library register themselves only when asked.
static void InitResources() {
    Q_INIT_RESOURCE(murno);
}

namespace {

constexpr int cDesignWidth = 603;
// Room kept for the title bar and frame the window manager adds around the client area.
constexpr int cFrameAllowanceWidth = 16;
constexpr int cFrameAllowanceHeight = 40;
constexpr int cStatusWidths[4] = {70, 308, 90, 50};
constexpr const char* cWebAddress = "murno.example";

// Line breaks of any platform become the memo's own; other control characters (from a
// server's reply or a file name) are shown as their visible symbols (U+2400 block) instead of
// acting on the memo.
QString LogText(const std::string& text) {
    QString result = QString::fromStdString(text);
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(QChar('\r'), QChar('\n'));
    for (QChar& c : result) {
        const char16_t code = c.unicode();
        if (code < 0x20 && code != u'\n') {
            c = QChar(char16_t(0x2400 + code));
        } else if (code == 0x7F) {
            c = QChar(char16_t(0x2421));
        }
    }
    return result;
}

QString Q(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

TfrmMain::TfrmMain(std::shared_ptr<TDialogService> dialogs)
    : ui(std::make_unique<Ui::TfrmMain>()),
      FDialogs(dialogs ? std::move(dialogs) : std::make_shared<TQtDialogService>()),
      FRegionalSource(&TRegionalSettings::FromSystem),
      FClock(&TLocalTime::Now),
      Rs(TRegionalSettings::FromSystem()) {
    InitResources();
    ui->setupUi(this);
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint);
    setMinimumWidth(cDesignWidth);
    FFullHeight = height();
    ui->pnlRun->hide();
    ui->edtArchivePath->setToolTip(QString::fromUtf8(Texts::Window::ArchivePathTip));
    ui->btnOpenFolder->setText(QString::fromUtf8(Texts::Window::OpenFolder));
    connect(ui->btnOpenFolder, &QPushButton::clicked, this, &TfrmMain::btnOpenFolderClick);
    ui->mLog->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    for (int i = 0; i < 4; ++i) {
        auto* panel = new QLabel(this);
        panel->setObjectName(QStringLiteral("sbPanel%1").arg(i));
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setTextInteractionFlags(Qt::NoTextInteraction);
        // The last panel reaches the right edge, like a native status bar's.
        if (i < 3) {
            panel->setFixedWidth(cStatusWidths[i]);
            statusBar()->addWidget(panel);
        } else {
            panel->setMinimumWidth(cStatusWidths[i]);
            statusBar()->addWidget(panel, 1);
        }
        FStatusPanels[i] = panel;
    }
    FStatusPanels[0]->setText(QStringLiteral("Ver. ") + QStringLiteral(MURNO_VERSION));
    FStatusPanels[2]->setText(QString::fromUtf8(Texts::Window::cAuthor));
    FStatusPanels[3]->setText(QString::fromUtf8(cWebAddress));
    FStatusPanels[3]->setToolTip(QStringLiteral("https://") + QString::fromUtf8(cWebAddress));

    FTiles = {TTile{{ui->pnlBackup, ui->Image1, ui->Label1}, &TfrmMain::pnlBackupClick},
              TTile{{ui->pnlPreferences, ui->Image2, ui->Label2}, &TfrmMain::pnlPreferencesClick},
              TTile{{ui->pnlQuit, ui->Image3, ui->Label3}, &TfrmMain::pnlQuitClick}};
    for (const TTile& tile : FTiles) {
        for (QWidget* part : tile.Parts) {
            part->installEventFilter(this);
            part->setCursor(Qt::PointingHandCursor);
        }
        // The panel takes the keyboard; its label names it for screen readers.
        tile.Parts[0]->setFocusPolicy(Qt::StrongFocus);
        tile.Parts[0]->setAccessibleName(static_cast<QLabel*>(tile.Parts[2])->text());
    }
    setTabOrder(ui->pnlBackup, ui->pnlPreferences);
    setTabOrder(ui->pnlPreferences, ui->pnlQuit);
    setTabOrder(ui->pnlQuit, ui->edtArchivePath);
    setTabOrder(ui->edtArchivePath, ui->btnOpenFolder);
    setTabOrder(ui->btnOpenFolder, ui->mLog);
    FRetryTimer = new QTimer(this);
    FRetryTimer->setSingleShot(true);
    connect(FRetryTimer, &QTimer::timeout, this, [this] {
        FRetryText.clear();
        ShowStatus();
    });
    FArmTimer = new QTimer(this);
    FArmTimer->setSingleShot(true);
    FArmTimer->setInterval(cStopArmMs);
    connect(FArmTimer, &QTimer::timeout, this, &TfrmMain::ArmStop);
    FReporter = std::make_shared<TGuiReporter>(*this);
    SetupRestore();
}

TfrmMain::~TfrmMain() {
    FPost->Detach();
    FReporter->Detach();
}

void TfrmMain::AttachUtils(const TdmUtils& utils) {
    dmUtils = &utils;
}

std::shared_ptr<TReporter> TfrmMain::Reporter() const {
    return FReporter;
}

bool TfrmMain::WorkerMayBeAlive() const {
    return FRunning || FReporter.use_count() > 1;
}

int TfrmMain::FinishProgram(int exitCode) const {
    if (WorkerMayBeAlive()) {
        // The worker may be blocked on a slow server; nothing after this point may wait for
        // it or destroy what it still uses.
        std::fflush(nullptr);
        std::_Exit(exitCode);
    }
    return exitCode;
}

void TfrmMain::SetRegionalSource(TRegionalSource source) {
    FRegionalSource = std::move(source);
    Rs = FRegionalSource();
}

void TfrmMain::SetClock(TClock clock) {
    FClock = std::move(clock);
}

void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!FShown) {
        FShown = true;
        FormShow();
    }
    RenderPictures();
    if (QWindow* handle = windowHandle()) {
        connect(handle, &QWindow::screenChanged, this, &TfrmMain::RenderPictures,
                Qt::UniqueConnection);
    }
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    if (FRunning) {
        if (!FCloseConfirmed &&
            !FDialogs->Confirm(this, Texts::Window::QuestionCaption,
                               Texts::Window::CloseDuringRunQuestion, TDefaultAnswer::No)) {
            event->ignore();
            return;
        }
        StopAndWait();
    }
    FormClose();
    QMainWindow::closeEvent(event);
}

bool TfrmMain::StopAndWait() {
    if (!FCancel) {
        return !FRunning;  // not a run this window started: nothing to stop or wait for
    }
    FCancel->Request();
    ui->lblStatus->setText(QString::fromUtf8(StoppingText()));
    QElapsedTimer waited;
    waited.start();
    while (FRunning && waited.elapsed() < cStopWaitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return !FRunning;
}

void TfrmMain::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LocaleChange) {
        Rs = FRegionalSource();
    }
    QMainWindow::changeEvent(event);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut && watched == ui->pnlBackup) {
        ArmStop();
    }
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        for (const TTile& tile : FTiles) {
            if (watched != tile.Parts[0]) {
                continue;
            }
            switch (key->key()) {
                case Qt::Key_Return:
                case Qt::Key_Enter:
                case Qt::Key_Space:
                    (this->*tile.Click)();
                    return true;
                case Qt::Key_Left:
                case Qt::Key_Up:
                    MoveFocus(tile.Parts[0], -1);
                    return true;
                case Qt::Key_Right:
                case Qt::Key_Down:
                    MoveFocus(tile.Parts[0], 1);
                    return true;
                default:
                    break;
            }
        }
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        // A click counts when the button comes up over the control it went down on.
        if (mouse->button() == Qt::LeftButton && widget != nullptr &&
            widget->rect().contains(mouse->position().toPoint())) {
            for (const TTile& tile : FTiles) {
                if (std::find(tile.Parts.begin(), tile.Parts.end(), widget) != tile.Parts.end()) {
                    (this->*tile.Click)();
                    return true;
                }
            }
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::FormShow() {
    QPoint saved(SettingKeys::DefaultLeft, SettingKeys::DefaultTop);
    QSize size(width(), FFullHeight);
    if (dmUtils != nullptr) {
        try {
            TSettingsFile ini(dmUtils->AppCfgFile());
            saved.setY(
                ini.ReadInteger(SettingKeys::Section, SettingKeys::Top, SettingKeys::DefaultTop));
            saved.setX(
                ini.ReadInteger(SettingKeys::Section, SettingKeys::Left, SettingKeys::DefaultLeft));
            // 0 (or nothing stored): the designed size.
            const int w = ini.ReadInteger(SettingKeys::Section, SettingKeys::Width, 0);
            const int h = ini.ReadInteger(SettingKeys::Section, SettingKeys::Height, 0);
            size = QSize(w > 0 ? w : size.width(), h > 0 ? h : size.height());
        } catch (const EMurnoError&) {
            // An unreadable settings file gives the default position and size.
        }
    }
    FFullHeight = size.height();
    resize(std::max(size.width(), minimumWidth()), height());
    ui->pnlLog->hide();
    ShowSettingsHint();
    FitHeight(false);

    // The saved position is the frame's, as saved on close, so it does not creep.
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) {
        screens.append(screen->availableGeometry());
    }
    // Off every screen (a monitor removed since): the default place on the primary screen.
    QPoint fallback(SettingKeys::DefaultLeft, SettingKeys::DefaultTop);
    if (const QScreen* primary = QGuiApplication::primaryScreen()) {
        fallback += primary->availableGeometry().topLeft();
    }
    move(TWindowPlacement::Restore(saved, frameGeometry().size(), screens, fallback));
}

void TfrmMain::FormClose() {
    FReporter->Detach();
    if (dmUtils == nullptr) {
        return;
    }
    const QPoint framePosition = frameGeometry().topLeft();
    const int fullHeight = ui->pnlLog->isHidden() ? FFullHeight : height();
    try {
        TSettingsFile(dmUtils->AppCfgFile()).Update([&](TSettingsFile::TBatch& batch) {
            batch.WriteString(SettingKeys::Section, SettingKeys::Top,
                              std::to_string(framePosition.y()));
            batch.WriteString(SettingKeys::Section, SettingKeys::Left,
                              std::to_string(framePosition.x()));
            batch.WriteString(SettingKeys::Section, SettingKeys::Width, std::to_string(width()));
            batch.WriteString(SettingKeys::Section, SettingKeys::Height,
                              std::to_string(fullHeight));
        });
    } catch (const EMurnoError&) {
        // Closing must not stop on a read-only settings folder; the position is simply lost.
    }
}

void TfrmMain::ShowLogPanel() {
    ui->pnlRun->show();
    if (!ui->pnlLog->isHidden()) {
        ui->mLog->clear();
        FLogStarted = false;
        FitHeight(false);
    } else {
        ui->pnlLog->show();
        FitHeight(true);
    }
}

void TfrmMain::FitHeight(bool reveal) {
    int limitWidth = QWIDGETSIZE_MAX;
    int limitHeight = QWIDGETSIZE_MAX;
    if (const QScreen* shown = screen()) {
        limitWidth = shown->availableGeometry().width() - cFrameAllowanceWidth;
        limitHeight = shown->availableGeometry().height() - cFrameAllowanceHeight;
    }
    // The tiles, the run's panel at the height its wrapped text needs, the status bar and,
    // when shown, the least of the log.
    int least = ui->Panel1->minimumHeight() + statusBar()->minimumHeight();
    if (!ui->pnlRun->isHidden()) {
        QLayout* run = ui->pnlRun->layout();
        run->activate();
        least += run->hasHeightForWidth() ? run->totalHeightForWidth(width())
                                          : run->totalSizeHint().height();
    }
    if (!ui->pnlLog->isHidden()) {
        least += ui->mLog->minimumHeight();
    }
    // A docked site list shares the window's height: its list and history need their room
    // even while the log is hidden and the height is otherwise locked to the tiles.
    for (const QDockWidget* dock : findChildren<QDockWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!dock->isHidden()) {
            least = std::max(least, std::min(limitHeight, dock->sizeHint().height() +
                                                              statusBar()->minimumHeight()));
        }
    }
    if (ui->pnlLog->isHidden()) {
        setMinimumHeight(least);
        setMaximumHeight(least);
        resize(std::min(width(), limitWidth), least);
        return;
    }
    setMaximumHeight(QWIDGETSIZE_MAX);
    setMinimumHeight(least);
    // Revealed: the remembered height; later the height the person chose stays.
    const int wanted = reveal ? FFullHeight : height();
    const int before = height();
    resize(std::min(width(), limitWidth), std::max(least, std::min(wanted, limitHeight)));
    if (height() > before) {
        KeepBottomOnScreen();
    }
}

void TfrmMain::KeepBottomOnScreen() {
    const QScreen* shown = screen();
    if (shown == nullptr) {
        return;
    }
    const QRect area = shown->availableGeometry();
    const QRect frame = frameGeometry();
    // The frame the window manager draws, or at least the room kept for it.
    const int outer = std::max(frame.height(), height() + cFrameAllowanceHeight);
    const int top = std::max(area.top(), std::min(frame.y(), area.y() + area.height() - outer));
    if (top != frame.y()) {
        move(frame.x(), top);
    }
}

void TfrmMain::MoveFocus(QWidget* tile, int step) {
    for (size_t i = 0; i < FTiles.size(); ++i) {
        if (FTiles[i].Parts[0] == tile) {
            const size_t next = (i + FTiles.size() + static_cast<size_t>(step + 3)) % FTiles.size();
            FTiles[next].Parts[0]->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

std::string TfrmMain::SettingsProblem() const {
    try {
        TSettingsFile ini(dmUtils->AppCfgFile());
        return TSettingsCheck::MissingSetting(ini);
    } catch (const EMurnoError& e) {
        return e.what();
    }
}

void TfrmMain::ShowSettingsHint() {
    if (FRunning || ui->pnlLog->isVisible()) {
        return;
    }
    const std::string problem = SettingsProblem();
    ui->imgResult->clear();
    ui->pbProgress->hide();
    ui->edtArchivePath->hide();
    ui->btnOpenFolder->hide();
    FRestoreButton->hide();
    ui->lblStatus->setText(QString::fromUtf8(problem.empty() ? Texts::Window::ReadyHint
                                                             : Texts::Window::FirstStartHint));
    ui->pnlRun->setVisible(!problem.empty());
    if (isVisible()) {
        FitHeight(false);
    }
}

bool TfrmMain::CheckSettings() {
    const std::string problem = SettingsProblem();
    if (!problem.empty()) {
        if (FDialogs->ErrorAsk(this, Texts::Window::ErrorCaption, problem,
                               Texts::Window::OpenPreferencesQuestion)) {
            pnlPreferencesClick();
        }
        return false;
    }
    return true;
}

void TfrmMain::pnlBackupClick() {
    if (FBusy && !FStopArmed) {
        return;  // a second press meant for the start
    }
    // While a run (a backup or a restore) goes the tile stops it; the log of the run stays.
    if (FRunning || FBusy || FRestoring) {
        // Asked once: after yes the clean-up is under way and further clicks wait for it.
        if (!(FCancel && FCancel->Requested()) &&
            FDialogs->Confirm(this, Texts::Window::QuestionCaption, StopQuestion(),
                              TDefaultAnswer::No) &&
            FCancel) {
            FCancel->Request();
            ui->lblStatus->setText(QString::fromUtf8(StoppingText()));
        }
        return;
    }
    ShowLogPanel();
    ui->imgResult->clear();
    ui->edtArchivePath->hide();
    ui->btnOpenFolder->hide();
    FRestoreButton->hide();
    ui->pbProgress->hide();
    ui->lblStatus->clear();
    if (!CheckSettings()) {
        ShowSettingsHint();
        return;
    }
    try {
        FCancel = std::make_shared<TCancel>();
        FProgressText = QString::fromUtf8(Texts::Window::Starting);
        FRetryText.clear();
        ShowStatus();
        ui->pbProgress->setRange(0, 0);  // busy until something is found
        ui->pbProgress->show();
        // Busy before the worker reports, so a second press can neither start another run
        // nor, for a moment, stop this one.
        FStopArmed = false;
        ShowBusy(true);
        FArmTimer->start();
        TFtpThread::Start(*dmUtils, FReporter, Rs, {}, FCancel);
    } catch (const EBackupRunning& e) {
        ShowBusy(false);
        ui->pbProgress->hide();
        FDialogs->Information(this, Texts::Window::cCaptionWarning, e.what());
    } catch (const EMurnoError& e) {
        ShowBusy(false);
        ui->pbProgress->hide();
        FDialogs->Error(this, Texts::Window::ErrorCaption, e.what());
    }
}

void TfrmMain::btnOpenFolderClick() {
    if (!FArchiveFolder.empty()) {
        FDialogs->ShowFolder(this, FArchiveFolder);
    }
}

void TfrmMain::ShowBusy(bool busy) {
    FBusy = busy;
    if (!busy) {
        FStopArmed = false;
        FArmTimer->stop();
    }
    const bool stops = busy && FStopArmed;
    ui->pnlBackup->setProperty("busy", stops);
    ui->pnlBackup->style()->unpolish(ui->pnlBackup);
    ui->pnlBackup->style()->polish(ui->pnlBackup);
    ui->Label1->setText(stops ? QString::fromUtf8(Texts::Window::StopTile)
                              : QString::fromUtf8(Texts::Window::cBackupTile));
    ui->pnlBackup->setAccessibleName(ui->Label1->text());
    ShowRestoreAvailable();
}

void TfrmMain::ArmStop() {
    if (!FBusy || FStopArmed) {
        return;
    }
    FStopArmed = true;
    FArmTimer->stop();
    ShowBusy(true);
}

void TfrmMain::pnlPreferencesClick() {
    if (Running()) {
        FDialogs->Information(this, Texts::Window::cCaptionWarning,
                              Texts::Window::cNoPreferencesWhileRunning);
        return;
    }
    TfrmPreferences frmPreferences(*dmUtils, FDialogs, this);
    try {
        frmPreferences.FormShow();
    } catch (const EMurnoError& e) {
        FDialogs->Error(this, Texts::Window::ErrorCaption, e.what());
        return;
    }
    frmPreferences.exec();
    ShowSettingsHint();
}

void TfrmMain::pnlQuitClick() {
    // Asked only when quitting would stop a backup; an idle window just closes. During a run
    // it is the one question, and closing must not ask it again.
    if (FRunning) {
        if (!FDialogs->Confirm(this, Texts::Window::QuestionCaption,
                               Texts::Window::cReallyQuitWhileRunning, TDefaultAnswer::No)) {
            return;
        }
        FCloseConfirmed = true;
    }
    close();
    FCloseConfirmed = false;
}

QObject* TfrmMain::SinkContext() {
    return this;
}

void TfrmMain::ShowLogLine(const std::string& message) {
    if (message.empty()) {
        AppendLogEntry(std::string());
        return;
    }
    AppendLogEntry(TTextFormat::LogStamp(Rs, FClock()) + ": " + message);
    if (FRestoring) {
        // A restore counts no progress of its own: its latest step is its status.
        FProgressText = QString::fromStdString(message);
        ShowStatus();
    }
}

void TfrmMain::ShowSpeed(const std::string& speed) {
    FSpeedText = speed;
    if (!speed.empty()) {
        FStatusPanels[1]->setText(QString::fromUtf8(Texts::Window::cSpeedPrefix) +
                                  QString::fromStdString(speed));
    } else {
        FStatusPanels[1]->clear();
    }
}

void TfrmMain::SetRunning(bool running) {
    FRunning = running;
    if (!running) {
        // From the worker's thread: the tile changes on the window's own.
        QMetaObject::invokeMethod(
            this,
            [this] {
                ShowBusy(FRunning || FRestoring);
                AskTrust();
                emit RunEnded();
            },
            Qt::QueuedConnection);
    }
}

void TfrmMain::ShowProgress(const TProgress& progress) {
    if (!Running()) {
        return;  // a late post of a run that has ended
    }
    const int perMille = TRunText::PerMille(progress);
    if (perMille < 0) {
        ui->pbProgress->setRange(0, 0);
    } else {
        ui->pbProgress->setRange(0, 1000);
        ui->pbProgress->setValue(perMille);
    }
    ui->pbProgress->show();
    FProgressText = Q(TRunText::Progress(Rs, progress));
    ShowStatus();
}

void TfrmMain::ShowRetry(const TRetryNotice& notice) {
    if (!Running()) {
        return;  // a late post of a run that has ended
    }
    const auto seconds = (notice.Delay.count() + 999) / 1000;
    FRetryText = Q(Texts::Window::RetryStatus(seconds, notice.Attempt, notice.Attempts));
    FRetryTimer->start(std::max<int>(1, static_cast<int>(notice.Delay.count())));
    ShowStatus();
}

void TfrmMain::ShowStatus() {
    if (FCancel && FCancel->Requested()) {
        return;  // the stop's own text stays
    }
    QString text = FProgressText;
    if (!FRetryText.isEmpty()) {
        text += (text.isEmpty() ? QString() : QStringLiteral("; ")) + FRetryText;
    }
    ui->lblStatus->setText(text);
}

void TfrmMain::ShowRunEnd(const TRunSummary& summary) {
    // The speed and a coming retry belong to the run that has ended.
    ShowSpeed(std::string());
    FRetryTimer->stop();
    FRetryText.clear();
    FProgressText.clear();
    QStyle::StandardPixmap icon = QStyle::SP_MessageBoxWarning;
    if (summary.Outcome == TRunOutcome::Success) {
        icon = QStyle::SP_DialogApplyButton;
    } else if (summary.Outcome == TRunOutcome::Failure) {
        icon = QStyle::SP_MessageBoxCritical;
    }
    const int side = ui->imgResult->height();
    ui->imgResult->setPixmap(style()->standardIcon(icon).pixmap(QSize(side, side)));
    ui->lblStatus->setText(Q(TRunText::Summary(Rs, summary)));
    const bool success = summary.Outcome == TRunOutcome::Success;
    // An incomplete archive is still the newest copy there is: its path is shown too.
    const bool archived =
        (success || summary.Outcome == TRunOutcome::Partial) && !summary.ArchivePath.empty();
    ui->pbProgress->setRange(0, 1000);
    ui->pbProgress->setValue(success ? 1000 : ui->pbProgress->value());
    ui->pbProgress->setVisible(success);
    FArchiveFolder.clear();
    if (archived) {
        FArchiveFolder = QFileInfo(Q(summary.ArchivePath)).absolutePath().toStdString();
        ui->edtArchivePath->setText(Q(summary.ArchivePath));
        ui->edtArchivePath->setCursorPosition(0);
    }
    ui->edtArchivePath->setToolTip(QString::fromUtf8(Texts::Window::ArchivePathTip));
    ui->edtArchivePath->setVisible(archived);
    ui->btnOpenFolder->setVisible(archived);
    FRestoreButton->show();
    ui->pnlRun->show();
    FitHeight(false);
}

void TfrmMain::ShowUntrustedServer(const TServerIdentity& identity) {
    if (FRestoring) {
        FRestoreUntrusted = identity;  // asked about once the restore has let its server go
        return;
    }
    FUntrusted = identity;
}

void TfrmMain::AskTrust() {
    if (!FUntrusted || FRunning) {
        return;
    }
    const TServerIdentity identity = *FUntrusted;
    FUntrusted.reset();
    // A changed key may be an impostor: only a deliberate "Ano" replaces the trusted one.
    if (!TTrustQuestion::Ask(*FDialogs, this, identity)) {
        return;
    }
    try {
        const TServerTrust trust(TRunSettings::Read(TSettingsFile(dmUtils->AppCfgFile()), *dmUtils),
                                 dmUtils->AppCfgDir());
        trust.Trust(identity);
    } catch (const EMurnoError& e) {
        FDialogs->Error(this, Texts::Window::ErrorCaption, e.what());
        return;
    }
    if (FDialogs->Confirm(this, Texts::Security::TrustCaption, Texts::Security::TrustStoredRunAgain,
                          TDefaultAnswer::Yes)) {
        pnlBackupClick();
    }
}

void TfrmMain::AppendLogEntry(const std::string& text) {
    QScrollBar* bar = ui->mLog->verticalScrollBar();
    const bool atBottom = bar->value() == bar->maximum();
    QTextCursor cursor(ui->mLog->document());
    cursor.movePosition(QTextCursor::End);
    // Every entry starts a line of its own; the very first one uses the empty first line.
    if (FLogStarted || !ui->mLog->document()->isEmpty()) {
        cursor.insertBlock();
    }
    cursor.insertText(LogText(text));
    FLogStarted = true;
    if (atBottom) {
        bar->setValue(bar->maximum());
    }
}

void TfrmMain::RenderPictures() {
    const qreal ratio = devicePixelRatioF();
    const struct {
        QLabel* Label;
        const char* Resource;
    } pictures[] = {{ui->Image1, ":/pictures/backup.svg"},
                    {ui->Image2, ":/pictures/preferences.svg"},
                    {ui->Image3, ":/pictures/quit.svg"}};
    for (const auto& picture : pictures) {
        QSvgRenderer renderer{QString::fromLatin1(picture.Resource)};
        QSizeF target = renderer.defaultSize();
        target.scale(QSizeF(picture.Label->size()) - QSizeF(8, 8), Qt::KeepAspectRatio);
        QPixmap pixmap((target * ratio).toSize());
        pixmap.fill(Qt::transparent);
        {
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            renderer.render(&painter);
        }
        pixmap.setDevicePixelRatio(ratio);
        picture.Label->setPixmap(pixmap);
    }
}
