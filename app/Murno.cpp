#include <QApplication>
#include <QCoreApplication>
#include <QDockWidget>
#include <QStringList>
#include <iostream>
#include <memory>
#include <string_view>

#include "app/TQtCzech.h"
#include "app/TQtDialogService.h"
#include "app/TSitesPanel.h"
#include "app/fmain.h"
#include "common/Texts.h"
#include "settings/TdmUtils.h"
#include "sites/TSiteList.h"
#include "sites/TSystemdScheduler.h"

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

constexpr std::string_view cVersion = "--version";
constexpr std::string_view cListSites = "--list-sites";

bool NoWindowWanted(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i] == cVersion || argv[i] == cListSites) {
            return true;
        }
    }
    return false;
}

// Answers that need no window: the version, and the names of the sites (one a line).
void AnsweredWithoutWindow(const QStringList& args, const TdmUtils& dmUtils) {
    if (args.contains(QString::fromUtf8(cVersion.data()))) {
        std::cout << "murno " << MURNO_VERSION << '\n';
        return;
    }
    for (const TSite& site : TSiteList(dmUtils.AppCfgDir()).Sites()) {
        std::cout << site.Name << '\n';
    }
}

int main(int argc, char* argv[]) {
    if (NoWindowWanted(argc, argv)) {
        // No display is needed (nor opened) for these.
        const QCoreApplication application(argc, argv);
        QCoreApplication::setApplicationName("murno");
        const QStringList args = QCoreApplication::arguments();
        AnsweredWithoutWindow(args, TdmUtils::WithConfigDir(ConfigDirArgument(args)));
        return 0;
    }
    QApplication application(argc, argv);
    TQtCzech::Install(application);  // without them the buttons stay English, nothing worse
    // The title also names the configuration folder.
    QApplication::setApplicationName("murno");

    // Created before the window, so it outlives the window that uses it.
    const TdmUtils dmUtils = TdmUtils::WithConfigDir(ConfigDirArgument(QApplication::arguments()));
    auto dialogs = std::make_shared<TQtDialogService>();
    TfrmMain frmMain(dialogs);
    frmMain.AttachUtils(dmUtils);
    // The sites kept in the settings folder; their timers call the tool installed beside us.
    auto* sites = new QDockWidget(QString::fromUtf8(Texts::Sites::ListTitle), &frmMain);
    sites->setObjectName("dockSites");
    sites->setFeatures(QDockWidget::NoDockWidgetFeatures);
    sites->setWidget(new TSitesPanel(
        frmMain, dmUtils.AppCfgDir(), dialogs,
        std::make_shared<TSystemdScheduler>(
            TSystemdScheduler::UserUnitDir(),
            (QCoreApplication::applicationDirPath() + "/murno-backup").toStdString()),
        sites));
    frmMain.addDockWidget(Qt::LeftDockWidgetArea, sites);
    frmMain.show();
    return frmMain.FinishProgram(QApplication::exec());
}
