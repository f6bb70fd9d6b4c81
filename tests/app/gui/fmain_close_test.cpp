#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <filesystem>
#include <memory>

#include "TGuiProfile.h"
#include "TScriptedDialogs.h"
#include "app/fmain.h"
#include "settings/SettingKeys.h"
#include "settings/TSettingsFile.h"
#include "support/TServerProcess.h"
#include "support/TestFiles.h"

namespace {

constexpr const char* cChildOption = "--close-during-backup";

// The program's life in a child process: start a backup, close the window in the middle of
// the download, answer yes to stopping the backup, and end as the program ends.
int RunChild(int argc, char* argv[], const std::string& cfgDir, const std::string& dataDir) {
    QApplication application(argc, argv);
    const TdmUtils dmUtils(cfgDir, dataDir);
    auto dialogs = std::make_shared<TScriptedDialogs>();
    dialogs->Answers = {true};
    TfrmMain frmMain(dialogs);
    frmMain.AttachUtils(dmUtils);
    frmMain.show();
    auto* log = frmMain.findChild<QPlainTextEdit*>("mLog");
    QTimer::singleShot(0, &frmMain, [&frmMain] { frmMain.pnlBackupClick(); });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &frmMain, [&] {
        // Closed once the worker is inside the download it will wait on.
        if (frmMain.Running() && log->toPlainText().contains(QStringLiteral("Stahuji"))) {
            poll.stop();
            std::printf("%s\n", qPrintable(log->toPlainText()));
            std::fflush(stdout);
            frmMain.close();
        }
    });
    poll.start(20);
    return frmMain.FinishProgram(QApplication::exec());
}

}  // namespace

class TfrmMainCloseTest : public QObject {
    Q_OBJECT

  private slots:
    void closingDuringBackupStopsItAndCleansUp() {
        TTempDir site;
        for (int i = 0; i < 80; ++i) {
            WriteFileBytes(site / ("www/index" + std::to_string(i) + ".html"), "<html></html>");
        }
        // Every reply comes late: the download would take many seconds.
        TServerProcess ftp({"/usr/bin/python3", SourcePath("tests/servers/ftp_server.py"), "--root",
                            site.Path(), "--user", "web", "--password", "pw-9", "--reply-delay-ms",
                            "80"});
        TGuiProfile profile;
        const auto& u = profile.Utils();
        profile.Write(SettingKeys::FtpAddress, "127.0.0.1:" + std::to_string(ftp.Port()));
        profile.Write(SettingKeys::FtpUserName, "web");
        profile.Write(SettingKeys::FtpPassword, u.ToFish("pw-9"));

        QProcess child;
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({cChildOption, QString::fromStdString(u.AppCfgDir()),
                            QString::fromStdString(u.AppDataDir())});
        child.start();
        QVERIFY(child.waitForStarted());
        // Far less than the worker's own wait for the server.
        const bool ended = child.waitForFinished(20000);
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        const QString err = QString::fromUtf8(child.readAllStandardError());
        if (!ended) {
            child.kill();
            child.waitForFinished();
        }
        QVERIFY2(ended, qPrintable(out + err));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QVERIFY2(out.contains(QStringLiteral("Stahuji /www/index")), qPrintable(out));
        // The backup was stopped and cleaned up before the program ended.
        QVERIFY(!std::filesystem::exists(u.AppDataDir() + "tmp"));
        for (const auto& entry : std::filesystem::directory_iterator(u.AppDataDir())) {
            QVERIFY2(entry.path().extension() != ".zip", entry.path().c_str());
        }
        QVERIFY2(!err.contains(QStringLiteral("QThread")), qPrintable(err));
        // The position was saved on the way out.
        QCOMPARE(profile.ReadInt(SettingKeys::Top, -1), 20);
        QCOMPARE(profile.ReadInt(SettingKeys::Left, -1), 20);
    }
};

int main(int argc, char* argv[]) {
    if (argc == 4 && std::strcmp(argv[1], cChildOption) == 0) {
        return RunChild(argc, argv, argv[2], argv[3]);
    }
    MURNO_GUI_TEST_BODY(TfrmMainCloseTest)
}
#include "fmain_close_test.moc"
