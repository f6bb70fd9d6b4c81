// Takes the screenshots of the documentation: the window as it starts, during a backup, at
// the end of the backup, the Preferences dialog, the window with its site list, and the alert
// settings. Uses the profile of the user it runs as (the screenshot script points HOME at a
// throwaway profile) and the real dialogs. The names get the suffix given as the second
// argument (e.g. "-200" for the 200 % scale), and each window is checked to fit on its screen
// with the title bar on it.
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "app/TAlertsDialog.h"
#include "app/TQtCzech.h"
#include "app/TQtDialogService.h"
#include "app/TSitesPanel.h"
#include "app/fPreferences.h"
#include "app/fmain.h"
#include "common/Texts.h"
#include "settings/TdmUtils.h"
#include "sites/TSiteList.h"

namespace {

bool Save(QWidget& widget, const QString& path) {
    QApplication::processEvents();
    const bool saved = widget.grab().save(path, "PNG");
    std::printf("%s %s\n", saved ? "saved" : "FAILED", qPrintable(path));
    return saved;
}

// The frame inside the screen's available area, so the title bar can be grabbed.
bool Fits(const QWidget& widget, const char* name) {
    const QRect screen = widget.screen()->availableGeometry();
    const QRect frame = widget.frameGeometry();
    const bool fits = screen.contains(frame);
    std::printf("%s %s: %dx%d at %d,%d on %dx%d (scale %.2f)\n", fits ? "fits" : "DOES NOT FIT",
                name, frame.width(), frame.height(), frame.x(), frame.y(), screen.width(),
                screen.height(), widget.devicePixelRatioF());
    return fits;
}

void WaitFor(const std::function<bool()>& condition, int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < milliseconds) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("murno");
    TQtCzech::Install(application);  // the buttons as the program shows them
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: murno-screens <output folder> [name suffix]\n");
        return 2;
    }
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const QString suffix = argc == 3 ? QString::fromLocal8Bit(argv[2]) : QString();
    QDir().mkpath(out);

    auto dialogs = std::make_shared<TQtDialogService>();
    TfrmMain frmMain(dialogs);
    const TdmUtils dmUtils;
    frmMain.AttachUtils(dmUtils);
    frmMain.show();
    WaitFor([] { return false; }, 300);
    bool ok = Save(frmMain, out + "/main-window" + suffix + ".png");

    auto* status = frmMain.findChild<QLabel*>("lblStatus");
    frmMain.pnlBackupClick();
    // During the run: once the progress line counts downloaded files.
    const QRegularExpression counting(QStringLiteral("^Staženo [1-9]"));
    WaitFor([&] { return counting.match(status->text()).hasMatch(); }, 60000);
    ok = Save(frmMain, out + "/main-window-running" + suffix + ".png") && ok;
    ok = Fits(frmMain, "main window") && ok;
    WaitFor([&] { return !frmMain.Running(); }, 180000);
    WaitFor([] { return false; }, 300);
    auto* log = frmMain.findChild<QPlainTextEdit*>("mLog");
    log->verticalScrollBar()->setValue(log->verticalScrollBar()->maximum());
    ok = Save(frmMain, out + "/main-window-backup" + suffix + ".png") && ok;
    std::printf("%s\n", qPrintable(log->toPlainText()));

    TfrmPreferences frmPreferences(dmUtils, dialogs, &frmMain);
    frmPreferences.FormShow();
    frmPreferences.show();
    WaitFor([] { return false; }, 300);
    ok = Save(frmPreferences, out + "/preferences" + suffix + ".png") && ok;
    ok = Fits(frmPreferences, "preferences") && ok;
    frmPreferences.close();

    // The site list beside the window after that backup, with a second site that has no
    // settings yet.
    TSiteList siteList(dmUtils.AppCfgDir());
    const std::vector<TSite> present = siteList.Sites();
    if (std::none_of(present.begin(), present.end(),
                     [](const TSite& site) { return site.Name == "Obchod"; })) {
        siteList.Add("Obchod");  // the second scale's pass finds it made by the first
    }
    // As the program builds its window: the list docked before the window is shown.
    TfrmMain sitesWindow(dialogs);
    sitesWindow.AttachUtils(dmUtils);
    auto* sites = new QDockWidget(QString::fromUtf8(Texts::Sites::ListTitle), &sitesWindow);
    sites->setFeatures(QDockWidget::NoDockWidgetFeatures);
    sites->setWidget(new TSitesPanel(sitesWindow, dmUtils.AppCfgDir(), dialogs, nullptr, sites));
    sitesWindow.addDockWidget(Qt::LeftDockWidgetArea, sites);
    sitesWindow.show();
    // Widened, as a person does for the list beside the tiles (the height is the window's own).
    sitesWindow.resize(sitesWindow.screen()->availableGeometry().width() - 60,
                       sitesWindow.height());
    WaitFor([] { return false; }, 300);
    ok = Save(sitesWindow, out + "/main-window-sites" + suffix + ".png") && ok;
    ok = Fits(sitesWindow, "main window with the sites") && ok;

    // The alert settings of the first site, filled in as a person would (nothing is saved).
    TAlertsDialog alerts(&sitesWindow, dmUtils.AppCfgDir(),
                         TSiteList(dmUtils.AppCfgDir()).Sites()[0]);
    const std::pair<const char*, const char*> typed[] = {
        {"edtMailServer", "smtp.example.cz"},
        {"edtMailUser", "zalohy@example.cz"},
        {"edtMailPassword", "heslo-ukazka"},
        {"edtMailRecipient", "jana@example.cz"},
        {"edtWebAddress", "https://hc-ping.com/3f1c5a0e-ukazka"},
    };
    for (const auto& [name, text] : typed) {
        alerts.findChild<QLineEdit*>(name)->setText(QString::fromUtf8(text));
    }
    alerts.show();
    WaitFor([] { return false; }, 300);
    ok = Save(alerts, out + "/alerts" + suffix + ".png") && ok;
    ok = Fits(alerts, "alerts") && ok;
    alerts.close();
    sitesWindow.close();
    frmMain.close();
    return frmMain.FinishProgram(ok ? 0 : 1);
}
