#include <QApplication>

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
    return frmMain.FinishProgram(QApplication::exec());
}
