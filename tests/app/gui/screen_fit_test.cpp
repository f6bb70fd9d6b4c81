// Run on a 1366 x 768 offscreen screen at the scale QT_SCALE_FACTOR gives (CTest runs it at
// 150 % and 200 %): the window and the Preferences dialog, with room for the frame and the
// title bar the window manager adds, fit on the screen, and every control of the dialog can
// be scrolled into view.
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTest>
#include <memory>

#include "TGuiProfile.h"
#include "TScriptedDialogs.h"
#include "app/fPreferences.h"
#include "app/fmain.h"
#include "settings/SettingKeys.h"

namespace {

// The most a frame adds around the client area on the desktops the program is used on.
const QSize cFrame(16, 40);

bool FitsWithFrame(const QWidget& widget) {
    const QRect screen = widget.screen()->availableGeometry();
    const QRect place(widget.geometry().topLeft(), widget.size() + cFrame);
    return place.width() <= screen.width() && place.height() <= screen.height();
}

}  // namespace

class TScreenFitTest : public QObject {
    Q_OBJECT

  private slots:
    void screenIsTheSmallLaptop() {
        const qreal scale = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble();
        QVERIFY(scale >= 1.5);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(screen.width(), qRound(1366 / scale));
        QCOMPARE(screen.height(), qRound(768 / scale));
    }

    void windowFits() {
        TGuiProfile profile;
        auto dialogs = std::make_shared<TScriptedDialogs>();
        TfrmMain window(dialogs);
        window.AttachUtils(profile.Utils());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY2(FitsWithFrame(window),
                 qPrintable(QStringLiteral("%1x%2").arg(window.width()).arg(window.height())));
        QVERIFY(window.screen()->availableGeometry().contains(window.frameGeometry().topLeft()));
    }

    // The log revealed by the backup tile grows the window to the remembered size, which a
    // run at 100 % may have left larger than this screen and low on it.
    void windowWithTheLogFits_data() {
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("designed size") << 20 << 20 << 0 << 0;
        QTest::newRow("remembered at 100 %") << 20 << 20 << 1300 << 720;
        QTest::newRow("remembered low on the screen") << 300 << 300 << 640 << 420;
    }

    void windowWithTheLogFits() {
        QFETCH(int, left);
        QFETCH(int, top);
        QFETCH(int, width);
        QFETCH(int, height);
        TGuiProfile profile;
        profile.WriteInt(SettingKeys::Left, left);
        profile.WriteInt(SettingKeys::Top, top);
        profile.WriteInt(SettingKeys::Width, width);
        profile.WriteInt(SettingKeys::Height, height);
        auto dialogs = std::make_shared<TScriptedDialogs>();
        dialogs->Answers.push_back(false);  // not to Preferences: the settings are missing
        TfrmMain window(dialogs);
        window.AttachUtils(profile.Utils());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* tile = window.findChild<QWidget*>("pnlBackup");
        tile->setFocus();
        QTest::keyClick(tile, Qt::Key_Space);
        QCOMPARE(dialogs->Shown.size(), size_t{1});
        QTRY_VERIFY(window.findChild<QWidget*>("mLog")->isVisible());
        // The position stays the person's own; the window fits, its title bar is on the
        // screen and the log's growth has not pushed its bottom (the status bar) off it.
        const QRect screen = window.screen()->availableGeometry();
        const QRect place(window.frameGeometry().topLeft(), window.size() + cFrame);
        const QString shown = QStringLiteral("%1,%2 %3x%4")
                                  .arg(place.x())
                                  .arg(place.y())
                                  .arg(place.width())
                                  .arg(place.height());
        QVERIFY2(FitsWithFrame(window), qPrintable(shown));
        QVERIFY2(screen.contains(place.topLeft()), qPrintable(shown));
        QVERIFY2(place.top() >= screen.top() && place.bottom() <= screen.bottom(),
                 qPrintable(shown));
        QCOMPARE(place.left(), left);
    }

    void preferencesFitAndScroll() {
        TGuiProfile profile;
        auto dialogs = std::make_shared<TScriptedDialogs>();
        TfrmMain window(dialogs);
        window.AttachUtils(profile.Utils());
        TfrmPreferences preferences(profile.Utils(), dialogs, &window);
        preferences.FormShow();
        preferences.show();
        QVERIFY(QTest::qWaitForWindowExposed(&preferences));
        QVERIFY2(
            FitsWithFrame(preferences),
            qPrintable(QStringLiteral("%1x%2").arg(preferences.width()).arg(preferences.height())));
        auto* area = preferences.findChild<QScrollArea*>("scrContent");
        QVERIFY(area != nullptr);
        const char* const decisions[] = {"btnOK", "btnStorno"};
        for (const char* name : {"btnTest", "edtFtpAddress", "edtTargetDir", "btnBrowse",
                                 "spnKeepArchives", "spnFtpConnections", "spnRetries"}) {
            auto* control = preferences.findChild<QWidget*>(name);
            QVERIFY2(control != nullptr, name);
            area->ensureWidgetVisible(control);
            const QRect shown(control->mapTo(&preferences, QPoint(0, 0)), control->size());
            QVERIFY2(area->geometry().contains(shown), name);
            // OK and Storno stay in view wherever the fields are scrolled to.
            for (const char* button : decisions) {
                auto* decision = preferences.findChild<QPushButton*>(button);
                QVERIFY2(!area->isAncestorOf(decision), button);
                QVERIFY2(decision->isVisible(), button);
                QVERIFY2(preferences.rect().contains(decision->geometry()), button);
                QVERIFY2(!area->geometry().intersects(decision->geometry()), button);
            }
        }
    }
};

MURNO_GUI_TEST_MAIN(TScreenFitTest)
#include "screen_fit_test.moc"
