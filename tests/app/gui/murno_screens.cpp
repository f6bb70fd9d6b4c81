// Takes the screenshots of the documentation: the window as it starts, the window with the
// log of a finished backup, and the Preferences dialog. Uses the profile of the user it runs
// as (the screenshot script points HOME at a throwaway profile) and the real dialogs.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTimer>
#include <cstdio>

#include "app/TQtDialogService.h"
#include "app/fPreferences.h"
#include "app/fmain.h"
#include "settings/TdmUtils.h"

namespace {

bool Save(QWidget& widget, const QString& path) {
    QApplication::processEvents();
    const bool saved = widget.grab().save(path, "PNG");
    std::printf("%s %s\n", saved ? "saved" : "FAILED", qPrintable(path));
    return saved;
}

void WaitFor(const std::function<bool()>& condition, int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < milliseconds) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("murno");
    if (argc != 2) {
        std::fprintf(stderr, "usage: murno-screens <output folder>\n");
        return 2;
    }
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(out);

    auto dialogs = std::make_shared<TQtDialogService>();
    TfrmMain frmMain(dialogs);
    const TdmUtils dmUtils;
    frmMain.AttachUtils(dmUtils);
    frmMain.show();
    WaitFor([] { return false; }, 300);
    bool ok = Save(frmMain, out + "/main-window.png");

    frmMain.pnlBackupClick();
    WaitFor([&] { return frmMain.Running(); }, 20000);
    WaitFor([&] { return !frmMain.Running(); }, 180000);
    WaitFor([] { return false; }, 300);
    auto* log = frmMain.findChild<QPlainTextEdit*>("mLog");
    log->verticalScrollBar()->setValue(log->verticalScrollBar()->maximum());
    ok = Save(frmMain, out + "/main-window-backup.png") && ok;
    std::printf("%s\n", qPrintable(log->toPlainText()));

    TfrmPreferences frmPreferences(dmUtils, dialogs, &frmMain);
    frmPreferences.FormShow();
    frmPreferences.show();
    WaitFor([] { return false; }, 300);
    ok = Save(frmPreferences, out + "/preferences.png") && ok;
    frmPreferences.close();
    frmMain.close();
    return frmMain.FinishProgram(ok ? 0 : 1);
}
