/*
 * Checks the main window without any server: layout and texts, where it is placed, the order of
 * the settings checks, tile dialogs, log formatting, posts from a worker thread, the status line
 * and teardown while a worker is blocked. TWindow builds a window on a fresh profile with default
 * regional settings and a fixed clock, so every log stamp is predictable. PostFromWorker runs
 * reporter calls on a separate thread while the GUI thread keeps handling events, as a real run
 * does, and returns only when those calls have finished. Some tests post nothing and call window
 * methods such as ShowLogLine or ShowRunEnd directly.
 */
#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "TGuiProfile.h"
#include "TScriptedDialogs.h"
#include "app/fPreferences.h"
#include "app/fmain.h"
#include "backup/base/TReporter.h"
#include "backup/run/EBackupRunning.h"
#include "backup/run/TBackupLock.h"
#include "settings/SettingKeys.h"

namespace {

// This fixed instant produces every stamp "14.12.2015 9:05:07" expected below; under default
// regional settings the hour has no leading zero.
const TLocalTime cMorning{2015, 12, 14, 9, 5, 7, 0};

// A window on a fresh profile, driven through scripted dialogs.
struct TWindow {
    TGuiProfile Profile;
    std::shared_ptr<TScriptedDialogs> Dialogs = std::make_shared<TScriptedDialogs>();
    std::unique_ptr<TfrmMain> Window;

    // The regional source and the clock are set before the window is shown, so stamps depend on
    // neither the machine's locale nor the time of day.
    TWindow() {
        Window = std::make_unique<TfrmMain>(Dialogs);
        Window->AttachUtils(Profile.Utils());
        Window->SetRegionalSource([] { return TRegionalSettings(); });
        Window->SetClock([] { return cMorning; });
    }
    void Show() {
        Window->show();
        QVERIFY(QTest::qWaitForWindowExposed(Window.get()));
    }
    template <class T>
    T* Find(const char* name) const {
        return Window->findChild<T*>(QString::fromLatin1(name));
    }
    QStringList LogLines() const {
        return Find<QPlainTextEdit>("mLog")->toPlainText().split(QChar('\n'));
    }
    // The speed panel shows "Stahování" and padding in front of the speed text, and shows nothing
    // at all when the speed is empty.
    QString SpeedPanel() const { return Find<QLabel>("sbPanel1")->text(); }
};

// Runs the posts on a thread of their own, as the worker does, while the GUI thread keeps
// handling events; each post returns only after the window has shown it.
void PostFromWorker(const std::shared_ptr<TReporter>& reporter,
                    const std::function<void(TReporter&)>& posts) {
    // The worker captures by reference both done and the posts function, which is itself taken by
    // reference; joining before returning keeps both alive for as long as the thread runs.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        posts(*reporter);
        done = true;
    });
    // qWaitFor keeps handling events while it waits, which lets posts that block until the window
    // has shown them finish; the verdict is checked only after join, so a failure never leaves the
    // thread running.
    const bool finished = QTest::qWaitFor([&] { return done.load(); }, 20000);
    worker.join();
    QVERIFY(finished);
}

QString U(const char* text) {
    return QString::fromUtf8(text);
}

}  // namespace

class TfrmMainTest : public QObject {
    Q_OBJECT

  private slots:
    void layoutAndTexts() {
        TWindow t;
        QCOMPARE(t.Window->windowTitle(), U("Murno - Záloha dat z webhostingu"));
        // 603×393 is the designed size with the log shown, and also the minimum width checked
        // below.
        QCOMPARE(t.Window->size(), QSize(603, 393));
        QCOMPARE(t.Find<QLabel>("Label1")->text(), U("Zálohovat"));
        QCOMPARE(t.Find<QLabel>("Label2")->text(), U("Nastavení"));
        QCOMPARE(t.Find<QLabel>("Label3")->text(), U("Konec"));
        for (const char* name : {"Label1", "Label2", "Label3"}) {
            const QFont font = t.Find<QLabel>(name)->font();
            QCOMPARE(font.pixelSize(), 16);
            QVERIFY(font.bold());
        }
        QCOMPARE(t.Find<QLabel>("sbPanel0")->text(), U("Ver. 0.1.1"));
        QCOMPARE(t.SpeedPanel(), QString());
        QVERIFY(!t.Find<QLabel>("sbPanel2")->text().isEmpty());
        QVERIFY(!t.Find<QLabel>("sbPanel3")->text().isEmpty());
        // The first three status panels have fixed widths; the last one is only required to be at
        // least 50 px.
        QCOMPARE(t.Find<QLabel>("sbPanel0")->width(), 70);
        QCOMPARE(t.Find<QLabel>("sbPanel1")->width(), 308);
        QCOMPARE(t.Find<QLabel>("sbPanel2")->width(), 90);
        QVERIFY(t.Find<QLabel>("sbPanel3")->width() >= 50);
        // The log is only read: typing cannot change what the run reported.
        QVERIFY(t.Find<QPlainTextEdit>("mLog")->isReadOnly());
        QVERIFY(!t.Window->Running());
        // A window that can be resized, minimised and maximised, never narrower than designed.
        QVERIFY(t.Window->windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(t.Window->windowFlags() & Qt::WindowMaximizeButtonHint);
        QCOMPARE(t.Window->minimumWidth(), 603);
        QVERIFY(t.Window->maximumHeight() > 393);
    }

    void firstShowOnFreshProfile() {
        TWindow t;
        t.Show();
        QCOMPARE(t.Window->pos(), QPoint(20, 20));
        QVERIFY(t.Find<QWidget>("pnlLog")->isHidden());
        // The tiles, the first-start hint below them and the status bar.
        QVERIFY(t.Find<QWidget>("pnlRun")->isVisible());
        // With the log hidden, the window is 193 px plus the height of the run panel, instead of
        // the designed 393.
        QCOMPARE(t.Window->height(), 193 + t.Find<QWidget>("pnlRun")->height());
        QVERIFY(!t.Find<QLabel>("Image1")->pixmap().isNull());
        // Showing the window reads the settings but never writes them.
        QVERIFY(!t.Profile.SettingsFileExists());
    }

    void positionRestored_data() {
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("left");
        QTest::addColumn<QPoint>("expected");
        QTest::newRow("on screen") << 140 << 130 << QPoint(130, 140);
        // An off-screen position falls back to (20,20). Worked edge: with the 603 px width, left
        // −590 leaves only 13 px of the right edge on screen and is rejected, while left 600 with
        // most of the window off to the right is kept.
        QTest::newRow("far right") << 100 << 5000 << QPoint(20, 20);
        QTest::newRow("far below") << 5000 << 100 << QPoint(20, 20);
        QTest::newRow("title above the screen") << -100 << 100 << QPoint(20, 20);
        QTest::newRow("only the right edge left of the screen") << 50 << -590 << QPoint(20, 20);
        QTest::newRow("partly off to the right") << 60 << 600 << QPoint(600, 60);
    }
    void positionRestored() {
        QFETCH(int, top);
        QFETCH(int, left);
        QFETCH(QPoint, expected);
        TWindow t;
        t.Profile.WriteInt(SettingKeys::Top, top);
        t.Profile.WriteInt(SettingKeys::Left, left);
        t.Show();
        QCOMPARE(t.Window->pos(), expected);
    }

    void closeSavesPosition() {
        TWindow t;
        t.Show();
        t.Window->move(130, 140);
        // The move is polled because the position may update only after events are handled.
        QTRY_COMPARE(t.Window->pos(), QPoint(130, 140));
        QVERIFY(t.Window->close());
        QCOMPARE(t.Profile.ReadInt(SettingKeys::Top, -1), 140);
        QCOMPARE(t.Profile.ReadInt(SettingKeys::Left, -1), 130);

        TWindow again;
        // A second window on the same folders starts where the first one ended.
        auto second = std::make_unique<TfrmMain>(again.Dialogs);
        second->AttachUtils(t.Profile.Utils());
        second->show();
        QVERIFY(QTest::qWaitForWindowExposed(second.get()));
        QCOMPARE(second->pos(), QPoint(130, 140));
    }

    // Each tile reacts the same whether its panel, its picture or its label is clicked, so every
    // row is one of the nine controls.
    void tileClicks_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        const QString address = U("Zadejte, prosím, v nastavení správnou adresu FTP serveru");
        const QString running =
            U("Zálohování běží, není možné měnit nastavení v průběhu zálohování");
        const QString quit = U("Stále běží zálohování, opravdu chcete ukončit program?");
        QTest::newRow("backup panel") << "pnlBackup"
                                      << "error" << address;
        QTest::newRow("backup picture") << "Image1"
                                        << "error" << address;
        QTest::newRow("backup label") << "Label1"
                                      << "error" << address;
        QTest::newRow("preferences panel") << "pnlPreferences"
                                           << "information" << running;
        QTest::newRow("preferences picture") << "Image2"
                                             << "information" << running;
        QTest::newRow("preferences label") << "Label2"
                                           << "information" << running;
        QTest::newRow("quit panel") << "pnlQuit"
                                    << "question" << quit;
        QTest::newRow("quit picture") << "Image3"
                                      << "question" << quit;
        QTest::newRow("quit label") << "Label3"
                                    << "question" << quit;
    }
    void tileClicks() {
        QFETCH(QString, control);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        TWindow t;
        t.Show();
        // Preferences are refused while a backup runs, and only then does quitting ask.
        if (kind != "error") {
            t.Window->SetRunning(true);
        }
        t.Dialogs->Answers = {false};
        QWidget* target = t.Find<QWidget>(control.toLatin1().constData());
        QVERIFY(target != nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        QCOMPARE(t.Dialogs->Shown.size(), size_t(1));
        QCOMPARE(QString::fromStdString(t.Dialogs->Shown[0].Kind), kind);
        QCOMPARE(QString::fromStdString(t.Dialogs->Shown[0].Text), text);
        const char* caption = kind == "error"         ? "Chyba ..."
                              : kind == "information" ? "Upozornění ..."
                                                      : "Otázka ...";
        QCOMPARE(t.Dialogs->Shown[0].Caption, std::string(caption));
        QVERIFY(t.Window->isVisible());
    }

    void checkSettingsOrder_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("password");
        QTest::addColumn<QString>("error");
        const QString address = U("Zadejte, prosím, v nastavení správnou adresu FTP serveru");
        const QString user = U("Zadejte, prosím, v nastavení správného  uživatele pro FTP");
        const QString password = U("Zadejte, prosím, v nastavení heslo pro přístup k FTP serveru");
        // The first missing setting decides the error, in the order address, user, password. For
        // example, password alone still yields the address error, and address plus password yields
        // the user error.
        QTest::newRow("nothing set") << ""
                                     << "" << false << address;
        QTest::newRow("only password") << ""
                                       << "" << true << address;
        QTest::newRow("user and password") << ""
                                           << "web" << true << address;
        QTest::newRow("only address") << "ftp.example"
                                      << "" << false << user;
        QTest::newRow("address and password") << "ftp.example"
                                              << "" << true << user;
        QTest::newRow("no password") << "ftp.example"
                                     << "web" << false << password;
        QTest::newRow("all set") << "ftp.example"
                                 << "web" << true << QString();
    }
    void checkSettingsOrder() {
        QFETCH(QString, address);
        QFETCH(QString, user);
        QFETCH(bool, password);
        QFETCH(QString, error);
        TWindow t;
        t.Profile.Write(SettingKeys::FtpAddress, address.toStdString());
        t.Profile.Write(SettingKeys::FtpUserName, user.toStdString());
        t.Profile.Write(SettingKeys::FtpPassword,
                        password ? t.Profile.Utils().ToFish("secret") : std::string());
        t.Show();
        // Another backup holds the data folder, so settings that pass the check reach the
        // start of a worker and are refused there instead of connecting anywhere.
        TBackupLock otherBackup(t.Profile.Utils().AppDataDir());
        t.Window->pnlBackupClick();
        QCOMPARE(t.Dialogs->Shown.size(), size_t(1));
        const auto& shown = t.Dialogs->Shown[0];
        if (error.isEmpty()) {
            QCOMPARE(shown.Kind, std::string("information"));
            QCOMPARE(shown.Caption, std::string("Upozornění ..."));
            QCOMPARE(shown.Text, std::string(EBackupRunning().what()));
        } else {
            QCOMPARE(shown.Kind, std::string("error"));
            QCOMPARE(shown.Caption, std::string("Chyba ..."));
            QCOMPARE(QString::fromStdString(shown.Text), error);
        }
        // The log was revealed before the check, whatever its outcome.
        QVERIFY(!t.Find<QWidget>("pnlLog")->isHidden());
        QVERIFY(!t.Window->Running());
    }

    void backupRevealsThenClearsLog() {
        TWindow t;
        t.Show();
        t.Window->pnlBackupClick();
        QVERIFY(!t.Find<QWidget>("pnlLog")->isHidden());
        // The first click reveals the log and grows the window to 393. The second click keeps that
        // height but clears whatever text the log held.
        QCOMPARE(t.Window->height(), 393);
        t.Find<QPlainTextEdit>("mLog")->setPlainText("typed by the user");
        t.Window->pnlBackupClick();
        QCOMPARE(t.Window->height(), 393);
        QCOMPARE(t.Find<QPlainTextEdit>("mLog")->toPlainText(), QString());
    }

    void backupRefusedWhileRunning() {
        TWindow t;
        t.Show();
        t.Window->pnlBackupClick();
        t.Dialogs->Shown.clear();
        t.Find<QPlainTextEdit>("mLog")->setPlainText("log of the running backup");
        // While running, the backup tile asks about stopping instead of starting a run; the no
        // answer keeps the run and leaves the log untouched.
        t.Window->SetRunning(true);
        // While a run goes the tile offers to stop it instead of starting another.
        t.Dialogs->Answers = {false};
        t.Window->pnlBackupClick();
        QCOMPARE(t.Dialogs->Shown.size(), size_t(1));
        QCOMPARE(t.Dialogs->Shown[0].Kind, std::string("question"));
        QCOMPARE(t.Dialogs->Shown[0].Caption, std::string("Otázka ..."));
        QCOMPARE(t.Dialogs->Shown[0].Text,
                 std::string("Opravdu chcete přerušit probíhající zálohování?"));
        QVERIFY(t.Window->Running());
        QCOMPARE(t.Find<QPlainTextEdit>("mLog")->toPlainText(), U("log of the running backup"));
    }

    void quitConfirmations_data() {
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("closed");
        QTest::newRow("idle") << false << false << true;
        QTest::newRow("running, yes") << true << true << true;
        QTest::newRow("running, no") << true << false << false;
    }
    // An idle window quits without a question; during a run the one question is whether to
    // stop the backup, and a hurried Enter keeps the run.
    void quitConfirmations() {
        QFETCH(bool, running);
        QFETCH(bool, answer);
        QFETCH(bool, closed);
        TWindow t;
        t.Show();
        // The running flag decides whether a question appears. Only a row that ends with the
        // window closed writes the position, so the settings file exists exactly when the window
        // has closed.
        t.Window->SetRunning(running);
        t.Dialogs->Answers = {answer};
        t.Window->pnlQuitClick();
        if (running) {
            QCOMPARE(int(t.Dialogs->Shown.size()), 1);
            QCOMPARE(t.Dialogs->Shown[0].Caption, std::string("Otázka ..."));
            QCOMPARE(t.Dialogs->Shown[0].Text,
                     std::string("Stále běží zálohování, opravdu chcete ukončit program?"));
            QVERIFY(t.Dialogs->Shown[0].Default == TDefaultAnswer::No);
        } else {
            QVERIFY(t.Dialogs->Shown.empty());
        }
        QCOMPARE(!t.Window->isVisible(), closed);
        // Only a close writes the position.
        QCOMPARE(t.Profile.SettingsFileExists(), closed);
    }

    void preferencesOpenFromTile() {
        TWindow t;
        t.Profile.Write(SettingKeys::FtpAddress, "ftp.example");
        t.Show();
        QString seenAddress;
        bool focused = false;
        // The zero timer runs inside the modal loop of Preferences. It checks that the stored
        // address is shown and that its field gets focus, then changes the user name and presses
        // Escape.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<TfrmPreferences*>(QApplication::activeModalWidget());
            QVERIFY(dialog != nullptr);
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            auto* edit = dialog->findChild<QLineEdit*>("edtFtpAddress");
            seenAddress = edit->text();
            focused = QTest::qWaitFor([&] { return edit->hasFocus(); }, 5000);
            dialog->findChild<QLineEdit*>("edtFtpUserName")->setText("changed");
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        t.Window->pnlPreferencesClick();
        QCOMPARE(seenAddress, U("ftp.example"));
        QVERIFY(focused);
        QVERIFY(t.Dialogs->Shown.empty());
        // Escape closes without saving.
        QCOMPARE(t.Profile.Read(SettingKeys::FtpUserName), std::string("<missing>"));
        QVERIFY(t.Window->findChildren<TfrmPreferences*>().isEmpty());
    }

    void damagedPasswordShowsError() {
        TWindow t;
        // This value cannot be read back as a password, so the click reports an error that names
        // the FtpPassword key and the stream error, instead of opening the dialog.
        t.Profile.Write(SettingKeys::FtpPassword, "!!!!");
        t.Show();
        t.Window->pnlPreferencesClick();  // returns: no modal dialog was opened
        QCOMPARE(t.Dialogs->Shown.size(), size_t(1));
        QCOMPARE(t.Dialogs->Shown[0].Kind, std::string("error"));
        QCOMPARE(t.Dialogs->Shown[0].Caption, std::string("Chyba ..."));
        QVERIFY2(t.Dialogs->Shown[0].Text.find("FtpPassword") != std::string::npos,
                 t.Dialogs->Shown[0].Text.c_str());
        QVERIFY(t.Dialogs->Shown[0].Text.find("Invalid stream operation") != std::string::npos);
        QVERIFY(t.Window->findChildren<TfrmPreferences*>().isEmpty());
        // The damaged value is left for the user to remove, not overwritten.
        QCOMPARE(t.Profile.Read(SettingKeys::FtpPassword), std::string("!!!!"));
    }

    void logEntriesFromWorker() {
        TWindow t;
        t.Show();
        t.Window->pnlBackupClick();  // reveals the log
        t.Dialogs->Shown.clear();
        // Each entry gets the stamp once. An empty entry stays an empty line without a stamp, a
        // CRLF inside an entry starts an unstamped next line, and a trailing CRLF leaves an empty
        // line after it; "Odpověď\r\n" becomes one stamped line plus "".
        PostFromWorker(t.Window->Reporter(), [](TReporter& r) {
            r.WriteLine("Zálohování začíná ...");
            r.WriteLine("");
            r.WriteLine("Archiv uložen do:\r\n/home/user/Murno/web.zip");
            r.WriteLine("Odpověď\r\n");
            r.WriteLine("Soubory staženy");
        });
        const QStringList expected = {
            U("14.12.2015 9:05:07: Zálohování začíná ..."),
            U(""),
            U("14.12.2015 9:05:07: Archiv uložen do:"),
            U("/home/user/Murno/web.zip"),
            U("14.12.2015 9:05:07: Odpověď"),
            U(""),
            U("14.12.2015 9:05:07: Soubory staženy"),
        };
        QCOMPARE(t.LogLines(), expected);
        // Nothing is left over once the posts have returned: no line is shown twice.
        QCoreApplication::processEvents();
        QCOMPARE(t.LogLines(), expected);
    }

    void emptyFirstEntryKeepsItsLine() {
        TWindow t;
        t.Show();
        t.Window->pnlBackupClick();
        // Empty entries at the very start are kept as their own empty lines, not dropped because
        // the log is still empty.
        PostFromWorker(t.Window->Reporter(), [](TReporter& r) {
            r.WriteLine("");
            r.WriteLine("");
            r.WriteLine("konec");
        });
        QCOMPARE(t.LogLines(), QStringList({"", "", U("14.12.2015 9:05:07: konec")}));
    }

    void midnightStampHasNoTime() {
        TWindow t;
        // Exactly midnight is stamped with the date alone, without leading zeros: "7.2.2024".
        t.Window->SetClock([] { return TLocalTime{2024, 2, 7, 0, 0, 0, 0}; });
        t.Show();
        t.Window->pnlBackupClick();
        PostFromWorker(t.Window->Reporter(), [](TReporter& r) { r.WriteLine("půlnoc"); });
        QCOMPARE(t.LogLines(), QStringList({U("7.2.2024: půlnoc")}));
    }

    void regionalSettingsFollowLocaleChange() {
        TWindow t;
        int reads = 0;
        // The source is read when the window starts and again on a locale change; the counter
        // returns defaults the first time and the changed settings after that.
        t.Window->SetRegionalSource([&reads] {
            TRegionalSettings rs;
            if (++reads > 1) {
                rs.ShortDatePattern = "yyyy/MM/dd";
                rs.DateSeparator = "-";
                rs.TimeSeparator = ".";
                rs.LeadingZeroInHours = true;
            }
            return rs;
        });
        t.Show();
        t.Window->pnlBackupClick();
        PostFromWorker(t.Window->Reporter(), [](TReporter& r) { r.WriteLine("před"); });
        QEvent change(QEvent::LocaleChange);
        QCoreApplication::sendEvent(t.Window.get(), &change);
        PostFromWorker(t.Window->Reporter(), [](TReporter& r) { r.WriteLine("po"); });
        // With the changed settings, the slashes of the pattern are replaced by the date
        // separator, the time uses "." and the hour has a leading zero, giving "2015-12-14
        // 09.05.07".
        QCOMPARE(t.LogLines(),
                 QStringList({U("14.12.2015 9:05:07: před"), U("2015-12-14 09.05.07: po")}));
    }

    void speedPanel() {
        TWindow t;
        t.Show();
        // The speed is delivered without the worker waiting for it.
        PostFromWorker(t.Window->Reporter(), [](TReporter& r) { r.PostSpeed("512,25 KB/s"); });
        QTRY_COMPARE(t.SpeedPanel(), U("Stahování          512,25 KB/s"));
        // SpeedText returns the posted text alone, without the panel's label; an empty post clears
        // the panel.
        QCOMPARE(t.Window->SpeedText(), std::string("512,25 KB/s"));
        PostFromWorker(t.Window->Reporter(), [](TReporter& r) { r.PostSpeed(""); });
        QTRY_COMPARE(t.SpeedPanel(), QString());
    }

    // The status line: the totals and the time left once the walk is over, the wait of a
    // retry while it lasts; the speed is the status bar's one figure and goes with the run.
    void statusLineShowsProgressRetryAndOneSpeed() {
        TWindow t;
        t.Show();
        auto* status = t.Find<QLabel>("lblStatus");
        PostFromWorker(t.Window->Reporter(), [](TReporter& r) {
            r.SetRunning(true);
            TProgress progress;
            progress.FilesDone = 3;
            progress.FilesFound = 10;
            progress.BytesDone = 1024 * 1024;
            progress.BytesFound = 3 * 1024 * 1024;
            progress.TotalKnown = true;
            // Worked case: 3 − 1 = 2 MB left at 256 KB/s takes 8 s, shown as 0:08. The 7200 ms
            // retry wait is shown as 8 s, so whole seconds are rounded up, followed by attempt 4
            // of 6.
            progress.BytesPerSecond = 256 * 1024;
            r.PostProgress(progress);
            r.PostSpeed("256,0 kB/s");
            r.Retrying({std::chrono::milliseconds(7200), 4, 6});
        });
        QTRY_COMPARE(status->text(), U("Staženo 3 z 10 souborů, 1,0 MB z 3,0 MB, zbývá 0:08; "
                                       "zkouším znovu za 8 s, pokus 4 z 6"));
        QCOMPARE(t.SpeedPanel(), U("Stahování          256,0 kB/s"));

        // A retry's text goes once its wait is over.
        PostFromWorker(t.Window->Reporter(), [](TReporter& r) {
            // A 30 ms wait runs out almost at once, after which the status falls back to the
            // progress text alone.
            r.Retrying({std::chrono::milliseconds(30), 2, 6});
        });
        QTRY_COMPARE(status->text(), U("Staženo 3 z 10 souborů, 1,0 MB z 3,0 MB, zbývá 0:08"));

        PostFromWorker(t.Window->Reporter(), [](TReporter& r) {
            // A run that ends during a 60 s retry wait drops the retry text and the speed, and its
            // status starts with the failure message.
            r.Retrying({std::chrono::milliseconds(60000), 5, 6});
            TRunSummary summary;
            summary.Outcome = TRunOutcome::Failure;
            summary.Reason = "Spojení se serverem bylo přerušeno.";
            r.RunFinished(summary);
            r.SetRunning(false);
        });
        QTRY_VERIFY(!t.Window->Running());
        QVERIFY2(status->text().startsWith(U("Zálohování selhalo: ")), qPrintable(status->text()));
        QVERIFY2(!status->text().contains(U("zkouším")), qPrintable(status->text()));
        QCOMPARE(t.SpeedPanel(), QString());
    }

    // A long line of the log wraps at the log's width instead of running off to the right.
    void logWrapsLongLines() {
        TWindow t;
        t.Show();
        t.Window->pnlBackupClick();  // reveals the log (the settings are missing)
        auto* log = t.Find<QPlainTextEdit>("mLog");
        QVERIFY(log->isVisible());
        // 400 unbroken characters must wrap into several lines, and the horizontal scroll bar must
        // have no range.
        t.Window->ShowLogLine("Nelze otevřít /www/" + std::string(400, 'x') + ".html");
        QTRY_VERIFY(log->document()->lastBlock().layout()->lineCount() > 1);
        QCOMPARE(log->horizontalScrollBar()->maximum(), 0);
    }

    // Without a file manager the archive's folder is shown in a box it can be copied from.
    void openFolderWithoutAFileManagerShowsThePath() {
        TWindow t;
        t.Show();
        TRunSummary summary;
        summary.Outcome = TRunOutcome::Success;
        summary.ArchivePath = t.Profile.Utils().AppDataDir() + "web_2026-12-17.zip";
        t.Window->ShowRunEnd(summary);
        auto* open = t.Find<QPushButton>("btnOpenFolder");
        QVERIFY(open->isVisible());
        const std::string folder =
            QFileInfo(QString::fromStdString(summary.ArchivePath)).absolutePath().toStdString();
        // Without a file manager the open attempt is recorded first, then an information dialog
        // whose text ends with a newline and the archive's folder, so the path can be copied.
        t.Dialogs->FileManager = false;
        open->click();
        QCOMPARE(t.Dialogs->Shown.size(), size_t(2));
        QCOMPARE(t.Dialogs->Shown[0].Kind, std::string("open"));
        QCOMPARE(t.Dialogs->Shown[1].Kind, std::string("information"));
        QCOMPARE(t.Dialogs->Shown[1].Caption, std::string("Složka se zálohou"));
        QVERIFY2(
            U(t.Dialogs->Shown[1].Text.c_str()).endsWith(QString::fromStdString("\n" + folder)),
            t.Dialogs->Shown[1].Text.c_str());
        // With one, the folder simply opens.
        t.Dialogs->FileManager = true;
        // With a file manager only the open is recorded, with the archive's folder as StartFolder.
        open->click();
        QCOMPARE(t.Dialogs->Shown.size(), size_t(3));
        QCOMPARE(t.Dialogs->Shown[2].StartFolder, folder);
    }

    // The end summary names the dump left on the host (with its folder) and what the archive
    // lacks, as the command line's last lines do; a run that left nothing says neither.
    void endSummaryNamesWhatWasLeftBehind() {
        TWindow t;
        t.Show();
        auto* status = t.Find<QLabel>("lblStatus");
        TRunSummary summary;
        summary.Outcome = TRunOutcome::Partial;
        summary.ArchivePath = t.Profile.Utils().AppDataDir() + "web_2026-12-17.zip";
        t.Window->ShowRunEnd(summary);
        // A partial run with nothing left on the host and nothing left out gives a single status
        // line; a dump left behind and two left-out paths each add a line, giving three.
        QCOMPARE(status->text().count('\n'), 0);
        summary.DumpLeft = {true, "db-2026-12-17.sql", "/dumps/"};
        summary.LeftOut.Add("/www/private/", true);
        summary.LeftOut.Add("/www/secret.php", false);
        t.Window->ShowRunEnd(summary);
        const QStringList lines = status->text().split('\n');
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines[1].contains("db-2026-12-17.sql") && lines[1].contains("/dumps/"),
                 qPrintable(lines[1]));
        QVERIFY2(lines[2].contains("/www/private/") && lines[2].contains("/www/secret.php"),
                 qPrintable(lines[2]));
    }

    void runningFlagFromWorker() {
        TWindow t;
        t.Show();
        PostFromWorker(t.Window->Reporter(), [](TReporter& r) { r.SetRunning(true); });
        // A run flag set through the reporter also makes WorkerMayBeAlive true.
        QVERIFY(t.Window->Running());
        QVERIFY(t.Window->WorkerMayBeAlive());
        PostFromWorker(t.Window->Reporter(), [](TReporter& r) { r.SetRunning(false); });
        QVERIFY(!t.Window->Running());
    }

    // A worker blocked in a post while the window goes away must get free at once and must
    // never reach the destroyed window afterwards.
    void closingReleasesBlockedWorker() {
        // The window is held in a unique_ptr so it can be destroyed while the worker thread still
        // holds the reporter.
        auto t = std::make_unique<TWindow>();
        t->Show();
        std::shared_ptr<TReporter> reporter = t->Window->Reporter();
        std::atomic<int> posted{0};
        std::atomic<bool> done{false};
        std::thread worker([&] {
            reporter->SetRunning(true);
            // The GUI thread handles no events below until the window is closed, so the
            // first post blocks until then.
            for (int i = 0; i < 50; ++i) {
                reporter->WriteLine("řádek " + std::to_string(i));
                reporter->PostSpeed("1,00 KB/s");
                ++posted;
            }
            reporter->SetRunning(false);
            done = true;
        });
        // The close happens while the worker is blocked in its first post. The yes answer lets the
        // close go ahead; after that every remaining post must return without reaching the window,
        // which is why all 50 are counted.
        t->Dialogs->Answers = {true};  // closing during the run asks whether to stop it
        t->Window->close();            // detaches the reporter
        t.reset();                     // and the window is gone
        const bool finished = QTest::qWaitFor([&] { return done.load(); }, 20000);
        worker.join();
        QVERIFY(finished);
        QCOMPARE(posted.load(), 50);
        // Calls that were queued toward the destroyed window are handled here and must be dropped
        // without touching it.
        QCoreApplication::processEvents();  // any call still queued must be dropped
    }
};

MURNO_GUI_TEST_MAIN(TfrmMainTest)
#include "fmain_test.moc"
