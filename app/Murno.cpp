#include <QApplication>
#include <QStringList>

#include "app/fmain.h"
#include "settings/TdmUtils.h"

namespace {

// "--config DIR" or "--config=DIR": the profile's configuration folder; empty: the usual one.
std::string ConfigDirArgument(const QStringList& args) {
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QStringLiteral("--config") && i + 1 < args.size()) {
            return args[i + 1].toStdString();
        }
        if (args[i].startsWith(QStringLiteral("--config="))) {
            return args[i].mid(9).toStdString();
        }
    }
    return {};
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    // The title also names the configuration folder.
    QApplication::setApplicationName("murno");

    // Created before the window, so it outlives the window that uses it.
    const TdmUtils dmUtils = TdmUtils::WithConfigDir(ConfigDirArgument(QApplication::arguments()));
    TfrmMain frmMain;
    frmMain.AttachUtils(dmUtils);
    frmMain.show();
    return frmMain.FinishProgram(QApplication::exec());
}
