#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "app/fmain.h"
#include "settings/TdmUtils.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    // The title also names the configuration folder.
    QApplication::setApplicationName("murno");

    TfrmMain frmMain;
    const TdmUtils dmUtils;
    frmMain.AttachUtils(dmUtils);
    frmMain.show();
    const int exitCode = QApplication::exec();

    // A backup still running is not waited for: its thread may be blocked in a call to the
    // closed window, and the lock it holds is released by the system.
    if (frmMain.WorkerMayBeAlive()) {
        std::fflush(nullptr);
        std::_Exit(exitCode);
    }
    return exitCode;
}
