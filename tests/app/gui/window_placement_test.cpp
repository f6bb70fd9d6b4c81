// Run on two offscreen screens side by side, the primary one on the right (CTest gives the
// screen file): where the window appears after a restart, for the position it saved.
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <memory>

#include "TGuiProfile.h"
#include "TScriptedDialogs.h"
#include "app/fmain.h"
#include "settings/SettingKeys.h"

class TWindowPlacementTest : public QObject {
    Q_OBJECT

  private slots:
    void screensAreSideBySide() {
        QCOMPARE(QGuiApplication::screens().size(), 2);
        QCOMPARE(QGuiApplication::primaryScreen()->geometry().topLeft(), QPoint(1920, 0));
    }

    // A position on a screen stays; one that would leave the title bar off every screen
    // (a monitor removed, a resolution lowered) brings the window onto the primary screen.
    void titleBarStaysOnAScreen_data() {
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("top");
        QTest::addColumn<bool>("kept");
        QTest::newRow("on the primary screen") << 2100 << 200 << true;
        QTest::newRow("on the other screen") << 300 << 500 << true;
        QTest::newRow("beyond every screen") << 6000 << 3000 << false;
        QTest::newRow("title bar above the screens") << 300 << -400 << false;
        QTest::newRow("below the primary screen") << 2100 << 900 << false;
    }
    void titleBarStaysOnAScreen() {
        QFETCH(int, left);
        QFETCH(int, top);
        QFETCH(bool, kept);
        TGuiProfile profile;
        profile.WriteInt(SettingKeys::Left, left);
        profile.WriteInt(SettingKeys::Top, top);
        TfrmMain window(std::make_shared<TScriptedDialogs>());
        window.AttachUtils(profile.Utils());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPoint placed = window.frameGeometry().topLeft();
        const QString shown = QStringLiteral("%1,%2").arg(placed.x()).arg(placed.y());
        if (kept) {
            QCOMPARE(placed, QPoint(left, top));
            return;
        }
        const QRect primary = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY2(primary.contains(placed), qPrintable(shown));
        QVERIFY2(primary.contains(placed + QPoint(window.width() - 1, 0)), qPrintable(shown));
    }
};

MURNO_GUI_TEST_MAIN(TWindowPlacementTest)
#include "window_placement_test.moc"
