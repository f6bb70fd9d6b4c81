#include <QApplication>

#include "app/fmain.h"
#include "settings/TdmUtils.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    // The title also names the configuration folder.
    QApplication::setApplicationName("murno");

    // Created before the window, so it outlives the window that uses it.
    const TdmUtils dmUtils;
    TfrmMain frmMain;
    frmMain.AttachUtils(dmUtils);
    frmMain.show();
    return frmMain.FinishProgram(QApplication::exec());
}
