// The choice before a restore: the proposed archive and "both" by default, another ZIP
// through the file picker, and what of the archive goes back.
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "TGuiProfile.h"
#include "TScriptedDialogs.h"
#include "app/TRestoreDialog.h"
#include "common/Texts.h"

class TRestoreDialogTest : public QObject {
    Q_OBJECT

  private slots:
    void proposedArchiveBothByDefaultAndAnotherPicked() {
        TScriptedDialogs dialogs;
        TRestoreDialog dialog(dialogs, TRestoreChoice{"/data/zalohy/pekarstvi-1.zip", true, true});
        auto* archive = dialog.findChild<QLineEdit*>("edtArchive");
        auto* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        QCOMPARE(archive->text(), QStringLiteral("/data/zalohy/pekarstvi-1.zip"));
        QVERIFY(dialog.findChild<QRadioButton*>("rbBoth")->isChecked());
        QVERIFY(ok->isEnabled());
        QCOMPARE(ok->text(), QString::fromUtf8(Texts::RestoreWindow::cContinue));

        // A cancelled picker keeps the archive; a picked one replaces it.
        dialogs.Files = {std::nullopt, std::string("/jinde/starší.zip")};
        auto* pick = dialog.findChild<QPushButton*>("btnPickArchive");
        pick->click();
        QCOMPARE(archive->text(), QStringLiteral("/data/zalohy/pekarstvi-1.zip"));
        pick->click();
        QCOMPARE(archive->text(), QString::fromUtf8("/jinde/starší.zip"));
        QCOMPARE(dialogs.Shown.size(), size_t(2));
        QCOMPARE(dialogs.Shown[0].Kind, std::string("file"));
        QCOMPARE(dialogs.Shown[0].StartFolder, std::string("/data/zalohy"));
        QCOMPARE(dialogs.Shown[0].Text, std::string(Texts::RestoreWindow::cArchiveFilter));
        QCOMPARE(dialog.Choice().Archive, std::string("/jinde/starší.zip"));

        // Without an archive there is nothing to continue with.
        archive->clear();
        QVERIFY(!ok->isEnabled());
    }

    void optionsChooseFilesDatabaseOrBoth_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<bool>("files");
        QTest::addColumn<bool>("database");
        QTest::newRow("both") << "rbBoth" << true << true;
        QTest::newRow("files only") << "rbFilesOnly" << true << false;
        QTest::newRow("database only") << "rbDatabaseOnly" << false << true;
    }
    void optionsChooseFilesDatabaseOrBoth() {
        QFETCH(QString, option);
        QFETCH(bool, files);
        QFETCH(bool, database);
        TScriptedDialogs dialogs;
        TRestoreDialog dialog(dialogs, TRestoreChoice{"a.zip", true, true});
        dialog.findChild<QRadioButton*>(option)->click();
        QCOMPARE(dialog.Choice().Files, files);
        QCOMPARE(dialog.Choice().Database, database);
        // A proposal of the same choice opens with it selected.
        TRestoreDialog again(dialogs, dialog.Choice());
        QVERIFY(again.findChild<QRadioButton*>(option)->isChecked());
    }
};

MURNO_GUI_TEST_MAIN(TRestoreDialogTest)
#include "TRestoreDialog_test.moc"
