#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/TQtCzech.h"
#include "app/TQtDialogService.h"

namespace {

// What the question showed when Enter was pressed on it.
struct TSeen {
    QString Yes;
    QString No;
    QString Default;
    Qt::TextInteractionFlags Text;
};

// Once the question is open, looks at it and presses Enter, as a hurried person would.
void PressEnterOnTheQuestion(QObject* owner, TSeen& seen) {
    auto* timer = new QTimer(owner);
    QObject::connect(timer, &QTimer::timeout, [timer, &seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            return;
        }
        timer->stop();
        seen.Yes = box->button(QMessageBox::Yes)->text();
        seen.No = box->button(QMessageBox::No)->text();
        seen.Default = box->defaultButton() ? box->defaultButton()->text() : QString();
        seen.Text = box->textInteractionFlags();
        QTest::keyClick(box, Qt::Key_Return);
    });
    timer->start(20);
}

}  // namespace

class TQtDialogServiceTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { QVERIFY(TQtCzech::Install(*QCoreApplication::instance())); }

    void enterPressesTheDefaultAnswerOfACzechQuestion_data() {
        QTest::addColumn<bool>("defaultYes");
        QTest::newRow("a question that stops something") << false;
        QTest::newRow("a harmless question") << true;
    }
    void enterPressesTheDefaultAnswerOfACzechQuestion() {
        QFETCH(bool, defaultYes);
        TQtDialogService dialogs;
        TSeen seen;
        PressEnterOnTheQuestion(this, seen);
        const bool answer = dialogs.Confirm(nullptr, "Otázka ...", "Opravdu?",
                                            defaultYes ? TDefaultAnswer::Yes : TDefaultAnswer::No);
        QCOMPARE(answer, defaultYes);
        QCOMPARE(QString(seen.Yes).remove('&'), QStringLiteral("Ano"));
        QCOMPARE(QString(seen.No).remove('&'), QStringLiteral("Ne"));
        QCOMPARE(seen.Default, defaultYes ? seen.Yes : seen.No);
        // A fingerprint in the question can be selected and copied without a mouse, and the
        // Enter above still pressed the default answer.
        QVERIFY(seen.Text.testFlag(Qt::TextSelectableByKeyboard));
        QVERIFY(seen.Text.testFlag(Qt::TextSelectableByMouse));
    }
};

QTEST_MAIN(TQtDialogServiceTest)
#include "TQtDialogService_test.moc"
