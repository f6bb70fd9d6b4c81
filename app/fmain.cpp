#include "app/fmain.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QSvgRenderer>
#include <QTextCursor>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/TGuiReporter.h"
#include "app/TQtDialogService.h"
#include "app/fPreferences.h"
#include "backup/EBackupRunning.h"
#include "backup/TFtpThread.h"
#include "common/EMurnoError.h"
#include "settings/SettingKeys.h"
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

constexpr int cLogHeight = 200;
constexpr int cStatusWidths[4] = {70, 308, 90, 50};
constexpr const char* cSpeedPrefix = "Stahování          ";  // ten blanks before the speed
constexpr const char* cAlreadyRunning =
    "Zálohování už běží. Další zálohu lze spustit, až toto zálohování skončí.";
constexpr const char* cAuthor = "© Murno tým";
constexpr const char* cWebAddress = "murno.example";

// Line breaks of any platform become the memo's own.
QString LogText(const std::string& text) {
    QString result = QString::fromStdString(text);
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(QChar('\r'), QChar('\n'));
    return result;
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
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(size());
    statusBar()->setSizeGripEnabled(false);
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
    FStatusPanels[2]->setText(QString::fromUtf8(cAuthor));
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
    }
    FReporter = std::make_shared<TGuiReporter>(*this);
}

TfrmMain::~TfrmMain() {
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
    FormClose();
    QMainWindow::closeEvent(event);
}

void TfrmMain::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LocaleChange) {
        Rs = FRegionalSource();
    }
    QMainWindow::changeEvent(event);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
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
    if (dmUtils != nullptr) {
        try {
            TSettingsFile ini(dmUtils->AppCfgFile());
            saved.setY(
                ini.ReadInteger(SettingKeys::Section, SettingKeys::Top, SettingKeys::DefaultTop));
            saved.setX(
                ini.ReadInteger(SettingKeys::Section, SettingKeys::Left, SettingKeys::DefaultLeft));
        } catch (const EMurnoError&) {
            // An unreadable settings file gives the default position.
        }
    }
    ui->pnlLog->hide();
    setFixedHeight(height() - cLogHeight);

    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) {
        screens.append(screen->availableGeometry());
    }
    move(TWindowPlacement::Restore(saved, frameGeometry().size(), screens,
                                   QPoint(SettingKeys::DefaultLeft, SettingKeys::DefaultTop)));
}

void TfrmMain::FormClose() {
    FReporter->Detach();
    if (dmUtils == nullptr) {
        return;
    }
    try {
        TSettingsFile ini(dmUtils->AppCfgFile());
        ini.WriteInteger(SettingKeys::Section, SettingKeys::Top, y());
        ini.WriteInteger(SettingKeys::Section, SettingKeys::Left, x());
    } catch (const EMurnoError&) {
        // Closing must not stop on a read-only settings folder; the position is simply lost.
    }
}

void TfrmMain::ShowLogPanel() {
    if (!ui->pnlLog->isHidden()) {
        ui->mLog->clear();
        FLogStarted = false;
    } else {
        ui->pnlLog->show();
        setFixedHeight(height() + cLogHeight);
    }
}

bool TfrmMain::CheckSettings() {
    std::string problem;
    try {
        TSettingsFile ini(dmUtils->AppCfgFile());
        problem = TSettingsCheck::MissingSetting(ini);
    } catch (const EMurnoError& e) {
        problem = e.what();
    }
    if (!problem.empty()) {
        FDialogs->Error(this, "Chyba ...", problem);
        return false;
    }
    return true;
}

void TfrmMain::pnlBackupClick() {
    // The log of a running backup stays; only one backup may use the temporary folder.
    if (FRunning) {
        FDialogs->Information(this, "Upozornění ...", cAlreadyRunning);
        return;
    }
    ShowLogPanel();
    if (!CheckSettings()) {
        return;
    }
    try {
        TFtpThread::Start(*dmUtils, FReporter, Rs);
    } catch (const EBackupRunning& e) {
        FDialogs->Information(this, "Upozornění ...", e.what());
    } catch (const EMurnoError& e) {
        FDialogs->Error(this, "Chyba ...", e.what());
    }
}

void TfrmMain::pnlPreferencesClick() {
    if (FRunning) {
        FDialogs->Information(this, "Upozornění ...",
                              "Zálohování běží, není možné měnit nastavení v průběhu zálohování");
        return;
    }
    TfrmPreferences frmPreferences(*dmUtils, FDialogs, this);
    try {
        frmPreferences.FormShow();
    } catch (const EMurnoError& e) {
        FDialogs->Error(this, "Chyba ...", e.what());
        return;
    }
    frmPreferences.exec();
}

void TfrmMain::pnlQuitClick() {
    if (!FDialogs->Confirm(this, "Otázka ...", "Opravdu chcete ukončit program?")) {
        return;
    }
    if (FRunning && !FDialogs->Confirm(this, "Otázka ...",
                                       "Stále běží zálohování, opravdu chcete ukončit program?")) {
        return;
    }
    close();
}

QObject* TfrmMain::SinkContext() {
    return this;
}

void TfrmMain::ShowLogLine(const std::string& message) {
    if (message.empty()) {
        AppendLogEntry(std::string());
    } else {
        AppendLogEntry(TTextFormat::LogStamp(Rs, FClock()) + ": " + message);
    }
}

void TfrmMain::ShowSpeed(const std::string& speed) {
    FSpeedText = speed;
    if (!speed.empty()) {
        FStatusPanels[1]->setText(QString::fromUtf8(cSpeedPrefix) + QString::fromStdString(speed));
    } else {
        FStatusPanels[1]->clear();
    }
}

void TfrmMain::SetRunning(bool running) {
    FRunning = running;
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
