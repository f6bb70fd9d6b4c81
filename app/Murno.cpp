#include <QApplication>
#include <QDockWidget>
#include <QStringList>
#include <iostream>
#include <memory>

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

// Answers that need no window: the version, and the names of the sites (one a line).
bool AnsweredWithoutWindow(const QStringList& args, const TdmUtils& dmUtils) {
    if (args.contains(QStringLiteral("--version"))) {
        std::cout << "murno " << MURNO_VERSION << '\n';
        return true;
    }
    if (args.contains(QStringLiteral("--list-sites"))) {
        for (const TSite& site : TSiteList(dmUtils.AppCfgDir()).Sites()) {
            std::cout << site.Name << '\n';
        }
        return true;
    }
    return false;
}

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    // The title also names the configuration folder.
    QApplication::setApplicationName("murno");

    // Created before the window, so it outlives the window that uses it.
    const TdmUtils dmUtils = TdmUtils::WithConfigDir(ConfigDirArgument(QApplication::arguments()));
    if (AnsweredWithoutWindow(QApplication::arguments(), dmUtils)) {
        return 0;
    }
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
