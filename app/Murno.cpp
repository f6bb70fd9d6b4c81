#include <QApplication>
#include <QMainWindow>

#include "settings/TdmUtils.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName("murno");
    QMainWindow frmMain;
    TdmUtils dmUtils;
    frmMain.show();
    return QApplication::exec();
}
