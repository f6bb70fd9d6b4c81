/*
 * Drives the main window through its tiles, its log, its progress display, resizing and stopping a
 * run, with scripted dialogs standing in for real message boxes. TShownWindow opens a window on a
 * fresh profile. TSlowSite serves sixty small pages through a local FTP server process whose every
 * reply comes 60 ms late, so a backup lasts long enough to be stopped during the download.
 * Configure must write the server's settings into the profile before Open, because the window
 * reads them from there. Each test then checks the dialogs recorded in Dialogs->Shown, uses up the
 * answers queued in Dialogs->Answers, and looks at what the run left in the data folder.
 */
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "TGuiProfile.h"
#include "TScriptedDialogs.h"
#include "app/fPreferences.h"
#include "app/fmain.h"
#include "backup/base/TReporter.h"
#include "settings/SettingKeys.h"
#include "support/TServerProcess.h"
#include "support/TTempDir.h"
#include "support/TestFiles.h"

namespace {

// Expected texts are Czech UTF-8 literals, so they are decoded as UTF-8; fromLatin1 would turn
// each diacritic into two wrong characters and every comparison would fail.
QString U(const char* text) {
    return QString::fromUtf8(text);
}

// A window on a fresh profile, shown, driven through scripted dialogs.
struct TShownWindow {
    TGuiProfile Profile;
    // The window gets this same object, records into Shown every dialog it would have displayed,
    // and takes its yes/no replies in order from Answers.
    std::shared_ptr<TScriptedDialogs> Dialogs = std::make_shared<TScriptedDialogs>();
    std::unique_ptr<TfrmMain> Window;

    // Open may be called again after a close, as the resize test does. It replaces Window and
    // destroys the previous window, and the new window reads the same profile, which is how
    // remembered position and size become visible.
    void Open() {
        Window = std::make_unique<TfrmMain>(Dialogs);
        Window->AttachUtils(Profile.Utils());
        Window->show();
        QVERIFY(QTest::qWaitForWindowExposed(Window.get()));
    }
    template <class T>
    T* Find(const char* name) const {
        // findChild searches all descendants by objectName and returns null when no child of type
        // T has that name, so callers only ask for names the window is expected to have.
        return Window->findChild<T*>(QString::fromLatin1(name));
    }
};

// A site of many small files on an FTP server that answers every command late, so a run
// takes long enough to be stopped in the middle of the download.
struct TSlowSite {
    TTempDir Site;
    std::unique_ptr<TServerProcess> Ftp;

    // Sixty files, each needing its own delayed replies, keep the download running long enough for
    // a test to see "Stahuji /www/page" in the log and then stop the run mid-way.
    TSlowSite() {
        for (int i = 0; i < 60; ++i) {
            WriteFileBytes(Site / ("www/page" + std::to_string(i) + ".html"), "<p>page</p>");
        }
        // The user and password given to the server here must match the ones Configure writes, or
        // the run would fail at login instead of downloading.
        Ftp = std::make_unique<TServerProcess>(std::vector<std::string>{
            "/usr/bin/python3", SourcePath("tests/servers/ftp_server.py"), "--root", Site.Path(),
            "--user", "web", "--password", "pw-9", "--reply-delay-ms", "60"});
    }
    // The address uses Ftp->Port(), the port the server process actually reports. The password is
    // stored as Utils().ToFish makes it, the form the profile keeps, because the window reads it
    // back from the profile.
    void Configure(const TGuiProfile& profile) const {
        profile.Write(SettingKeys::FtpAddress, "127.0.0.1:" + std::to_string(Ftp->Port()));
        profile.Write(SettingKeys::FtpUserName, "web");
        profile.Write(SettingKeys::FtpPassword, profile.Utils().ToFish("pw-9"));
    }
};

// Only the folder itself is searched, not its subfolders. With the error_code overload, a missing
// or unreadable folder ends the loop at once instead of throwing, so it counts as holding no zip.
bool NoZipIn(const std::string& folder) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        if (entry.path().extension() == ".zip") {
            return false;
        }
    }
    return true;
}

}  // namespace

class TfrmMainRunTest : public QObject {
    Q_OBJECT

  private slots:
    // The three tiles form a ring in the order backup, preferences, quit: Tab and Right move
    // forward, Right from quit wraps to backup, and Up from backup goes back to quit.
    void tilesByKeyboard() {
        TShownWindow t;
        t.Open();
        auto* backup = t.Find<QWidget>("pnlBackup");
        auto* preferences = t.Find<QWidget>("pnlPreferences");
        auto* quit = t.Find<QWidget>("pnlQuit");
        backup->setFocus();
        QTRY_VERIFY(backup->hasFocus());
        // The key goes to whichever widget holds focus now, because focus movement is what is
        // under test.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTRY_VERIFY(preferences->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QVERIFY(quit->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);  // wraps round
        QVERIFY(backup->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QVERIFY(quit->hasFocus());
        // Space and Enter act like a click: the Quit tile asks during a run, the Backup tile
        // checks settings.
        t.Window->SetRunning(true);
        t.Dialogs->Answers = {false};
        QTest::keyClick(quit, Qt::Key_Space);
        QCOMPARE(t.Dialogs->Shown.size(), size_t(1));
        QCOMPARE(t.Dialogs->Shown[0].Text,
                 std::string("Stále běží zálohování, opravdu chcete ukončit program?"));
        t.Window->SetRunning(false);
        // With the run flag cleared and no FTP settings in the fresh profile, Return on the backup
        // tile produces the settings error, the second dialog recorded.
        QTest::keyClick(backup, Qt::Key_Return);
        QCOMPARE(t.Dialogs->Shown.size(), size_t(2));
        QCOMPARE(t.Dialogs->Shown[1].Caption, std::string("Chyba ..."));
        // The focused tile is drawn with a border of its own.
        QVERIFY(t.Window->styleSheet().contains(QStringLiteral("#pnlBackup:focus")));
    }

    void logIsReadOnlyAndShowsControlCharacters() {
        TShownWindow t;
        t.Open();
        auto* log = t.Find<QPlainTextEdit>("mLog");
        QVERIFY(log->isReadOnly());
        // Tab, ESC and DEL are expected to appear as the Unicode control-picture symbols U+2409,
        // U+241B and U+2421, while "[31m" stays as plain text. The literal is split after \x7f
        // because a "c" directly after it would be read as another hex digit of the escape.
        t.Window->ShowLogLine(
            "a\tb\x1b[31m\x7f"
            "c");
        const QString shown = log->toPlainText();
        QVERIFY2(shown.endsWith(U("a\u2409b\u241b[31m\u2421c")), qPrintable(shown));
        log->setFocus();
        // Typing into the read-only log must leave its text exactly as it was.
        QTest::keyClicks(log, QStringLiteral("typed"));
        QCOMPARE(log->toPlainText(), shown);
        // Tab leaves the log instead of landing in it for good.
        QVERIFY(log->tabChangesFocus());
    }

    // The worker sends 20000 progress posts and 20000 speed posts while the GUI thread only sleeps
    // and handles no events. If PostProgress or PostSpeed waited for the window, done would never
    // become true and the 10 s loop would run out.
    void progressPostsNeverWait() {
        TShownWindow t;
        t.Open();
        t.Window->SetRunning(true);
        std::shared_ptr<TReporter> reporter = t.Window->Reporter();
        constexpr int cPosts = 20000;
        std::atomic<bool> done{false};
        std::thread worker([&] {
            for (int i = 1; i <= cPosts; ++i) {
                TProgress progress;
                progress.FilesDone = i;
                progress.FilesFound = cPosts;
                reporter->PostProgress(progress);
                reporter->PostSpeed("1,00 KB/s");
            }
            done = true;
        });
        // The GUI thread handles no events while the worker posts: a post that waited for the
        // window would never return.
        QElapsedTimer waited;
        waited.start();
        while (!done && waited.elapsed() < 10000) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        worker.join();
        QVERIFY(done);
        // Then the window shows the last value.
        QTRY_COMPARE(t.Find<QLabel>("lblStatus")->text(),
                     U("Staženo 20000 z 20000 dosud nalezených souborů, 0 B"));
        QCOMPARE(t.Find<QProgressBar>("pbProgress")->value(), 1000);
        t.Window->SetRunning(false);
    }

    // Files taken from the previous archive are counted apart from those to download; the
    // bar and the time left count them as done.
    void progressCountsReusedFilesApart() {
        TShownWindow t;
        t.Open();
        t.Window->SetRunning(true);
        TProgress progress;
        // Worked case: the status counts only files still to download, 1000 − 990 = 10 found and
        // 995 − 990 = 5 done. Bytes: 200 − 190 = 10 MB to fetch, 5 MB fetched, 10 − 5 = 5 MB left
        // at 1 MB/s, which gives 0:05.
        progress.FilesFound = 1000;
        progress.FilesDone = 995;
        progress.ReusedFiles = 990;
        progress.BytesFound = 200 * 1024 * 1024;
        progress.ReusedBytes = 190 * 1024 * 1024;
        progress.BytesDone = 5 * 1024 * 1024;
        progress.BytesPerSecond = 1024 * 1024;
        progress.TotalKnown = true;
        t.Window->Reporter()->PostProgress(progress);
        // The decimal separator is the system's; the speed is the status bar's figure.
        const QRegularExpression shown(QRegularExpression::anchoredPattern(
            U("Staženo 5 z 10 souborů, 5[.,]0 MB z 10[.,]0 MB, převzato z předchozí zálohy "
              "990 souborů, 190[.,]0 MB, zbývá 0:05")));
        QTRY_VERIFY2(shown.match(t.Find<QLabel>("lblStatus")->text()).hasMatch(),
                     qPrintable(t.Find<QLabel>("lblStatus")->text()));
        // The bar counts reused bytes as done and follows bytes, not files: (190 + 5) / 200 =
        // 0.975, so 975. By files it would be 995.
        QCOMPARE(t.Find<QProgressBar>("pbProgress")->value(), 975);
        t.Window->SetRunning(false);
    }

    // A restore's uploads say what they do: put onto the host, not downloaded.
    void uploadProgressSaysUploaded() {
        TShownWindow t;
        t.Open();
        t.Window->SetRunning(true);
        TProgress progress;
        // The Upload phase changes the status wording to "Nahráno na server"; the numbers are
        // computed the same way as for downloads.
        progress.Phase = TProgressPhase::Upload;
        progress.FilesFound = 10;
        progress.FilesDone = 3;
        progress.BytesFound = 3 * 1024 * 1024;
        progress.BytesDone = 1024 * 1024;
        progress.TotalKnown = true;
        t.Window->Reporter()->PostProgress(progress);
        const QRegularExpression shown(QRegularExpression::anchoredPattern(
            U("Nahráno na server 3 z 10 souborů, 1[.,]0 MB z 3[.,]0 MB")));
        QTRY_VERIFY2(shown.match(t.Find<QLabel>("lblStatus")->text()).hasMatch(),
                     qPrintable(t.Find<QLabel>("lblStatus")->text()));
        // 1 MB of 3 MB gives 333 thousandths, while 3 of 10 files would give 300, so this also
        // shows the bar following bytes.
        QCOMPARE(t.Find<QProgressBar>("pbProgress")->value(), 333);
        t.Window->SetRunning(false);
    }

    void resizingGrowsTheLogAndIsRemembered() {
        TShownWindow t;
        // Position is written before Open so the window starts at a known spot on screen and the
        // remembered frame can be compared exactly.
        t.Profile.WriteInt(SettingKeys::Top, 140);
        t.Profile.WriteInt(SettingKeys::Left, 130);
        t.Open();
        t.Dialogs->Answers = {};
        // With Answers empty, the missing-settings error is answered with no, and the click only
        // reveals the log.
        t.Window->pnlBackupClick();  // reveals the log (settings are missing)
        auto* log = t.Find<QPlainTextEdit>("mLog");
        QVERIFY(log->isVisible());
        const int logBefore = log->height();
        t.Window->resize(760, t.Window->height() + 150);
        // Growing the window by 150 px must give nearly all of that height to the log.
        QTRY_VERIFY(log->height() >= logBefore + 140);
        QCOMPARE(t.Window->width(), 760);
        // Position is compared on the frame geometry, since the close test checks the stored Left
        // against frameGeometry().left().
        const QRect frame = t.Window->frameGeometry();
        const QSize size = t.Window->size();
        QVERIFY(t.Window->close());

        // Opened again: the same frame position and size once the log is shown again.
        t.Open();
        QCOMPARE(t.Window->frameGeometry().topLeft(), frame.topLeft());
        // Width is restored at once, but the full height comes back only after the log is revealed
        // again.
        QCOMPARE(t.Window->width(), size.width());
        t.Window->pnlBackupClick();
        QTRY_COMPARE(t.Window->size(), size);
        QVERIFY(t.Window->close());
        // A third opening confirms the position is kept after a close with the log shown.
        t.Open();
        QCOMPARE(t.Window->frameGeometry().topLeft(), frame.topLeft());
    }

    void missingSettingsOfferPreferences() {
        TShownWindow t;
        t.Open();
        auto* status = t.Find<QLabel>("lblStatus");
        QVERIFY(status->isVisible());
        QVERIFY2(status->text().contains(U("klikněte na Nastavení")), qPrintable(status->text()));

        // The usual text first, then the offer; yes opens Preferences.
        bool opened = false;
        // The zero timer fires inside the modal loop of the Preferences dialog that the yes answer
        // opens. It records whether the dialog is visible and rejects it, so pnlBackupClick can
        // return.
        QTimer::singleShot(0, [&] {
            auto* dialog = t.Window->findChild<TfrmPreferences*>();
            opened = dialog != nullptr && dialog->isVisible();
            if (dialog != nullptr) {
                dialog->reject();
            }
        });
        t.Dialogs->Answers = {true};
        t.Window->pnlBackupClick();
        // The error and the offer to open Preferences come as one dialog: Text holds the error,
        // Question holds the offer.
        QCOMPARE(t.Dialogs->Shown.size(), size_t(1));
        QCOMPARE(t.Dialogs->Shown[0].Kind, std::string("error"));
        QCOMPARE(t.Dialogs->Shown[0].Text,
                 std::string("Zadejte, prosím, v nastavení správnou adresu FTP serveru"));
        QCOMPARE(t.Dialogs->Shown[0].Question, std::string("Chcete teď otevřít Nastavení?"));
        QVERIFY(opened);
        QVERIFY(!t.Window->Running());
    }

    void stopFromTheTile() {
        TSlowSite site;
        TShownWindow t;
        site.Configure(t.Profile);
        t.Open();
        auto* log = t.Find<QPlainTextEdit>("mLog");
        t.Window->pnlBackupClick();
        QVERIFY(QTest::qWaitFor([&] { return log->toPlainText().contains(U("Stahuji /www/page")); },
                                20000));
        // The tile becomes "Přerušit" only some time after the run starts, so the label is polled
        // for up to 20 s before the stop is attempted.
        QTRY_COMPARE_WITH_TIMEOUT(t.Find<QLabel>("Label1")->text(), U("Přerušit"), 20000);
        // Asked once; no, then yes.
        t.Dialogs->Answers = {false};
        t.Window->pnlBackupClick();
        QVERIFY(t.Window->Running());
        t.Dialogs->Answers = {true};
        t.Window->pnlBackupClick();
        // Each click while running asks the stop question: the no keeps the run going, the yes
        // stops it, and both recorded questions share caption, text and the No default.
        QCOMPARE(t.Dialogs->Shown.size(), size_t(2));
        for (const auto& shown : t.Dialogs->Shown) {
            QCOMPARE(shown.Caption, std::string("Otázka ..."));
            QCOMPARE(shown.Text, std::string("Opravdu chcete přerušit probíhající zálohování?"));
            QVERIFY(shown.Default == TDefaultAnswer::No);
        }
        QVERIFY(QTest::qWaitFor([&] { return !t.Window->Running(); }, 10000));
        QVERIFY2(log->toPlainText().contains(U(": Zálohování bylo přerušeno")),
                 qPrintable(log->toPlainText()));
        QVERIFY2(t.Find<QLabel>("lblStatus")->text().startsWith(U("Zálohování bylo přerušeno: ")),
                 qPrintable(t.Find<QLabel>("lblStatus")->text()));
        QVERIFY(!t.Find<QLineEdit>("edtArchivePath")->isVisible());
        // A stopped run must leave neither its tmp folder nor a partial zip in the data folder,
        // and it hides the archive path field.
        QVERIFY(!std::filesystem::exists(t.Profile.Utils().AppDataDir() + "tmp"));
        QVERIFY(NoZipIn(t.Profile.Utils().AppDataDir()));
        QTRY_COMPARE(t.Find<QLabel>("Label1")->text(), U("Zálohovat"));
    }

    // The second press of a hurried double Enter lands on the tile that has just started the
    // run: it is ignored. The tile becomes the stop action once the focus leaves it (or after
    // a moment), and then it asks, with "Ne" as the default.
    void doubleEnterDoesNotStopTheRun() {
        TSlowSite site;
        TShownWindow t;
        site.Configure(t.Profile);
        t.Open();
        auto* tile = t.Find<QWidget>("pnlBackup");
        auto* label = t.Find<QLabel>("Label1");
        tile->setFocus();
        QTRY_VERIFY(tile->hasFocus());
        QTest::keyClick(tile, Qt::Key_Return);
        // The second Return comes right after the first; it must neither ask anything nor turn the
        // label into the stop action.
        QTest::keyClick(tile, Qt::Key_Return);
        QVERIFY(t.Dialogs->Shown.empty());
        QCOMPARE(label->text(), U("Zálohovat"));
        QVERIFY(QTest::qWaitFor([&] { return t.Window->Running(); }, 20000));

        // Moving focus off the tile is what switches the label to "Přerušit" at once, without
        // waiting for the delay.
        QTest::keyClick(tile, Qt::Key_Tab);
        QTRY_VERIFY(!tile->hasFocus());
        QCOMPARE(label->text(), U("Přerušit"));
        tile->setFocus();
        QTRY_VERIFY(tile->hasFocus());
        t.Dialogs->Answers = {false};
        QTest::keyClick(tile, Qt::Key_Return);
        QCOMPARE(t.Dialogs->Shown.size(), size_t(1));
        QCOMPARE(t.Dialogs->Shown[0].Text,
                 std::string("Opravdu chcete přerušit probíhající zálohování?"));
        QVERIFY(t.Dialogs->Shown[0].Default == TDefaultAnswer::No);
        QVERIFY(t.Window->Running());

        t.Dialogs->Answers = {true};
        QTest::keyClick(tile, Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return !t.Window->Running(); }, 20000));
        QTRY_COMPARE(label->text(), U("Zálohovat"));
    }

    // Without moving the focus the tile becomes the stop action after a moment.
    void tileBecomesStopAfterAMoment() {
        TSlowSite site;
        TShownWindow t;
        site.Configure(t.Profile);
        t.Open();
        auto* label = t.Find<QLabel>("Label1");
        // Two clicks without any focus change: the second is ignored like the double Enter, and
        // the label switches only after the delay, polled for up to 20 s.
        t.Window->pnlBackupClick();
        t.Window->pnlBackupClick();
        QVERIFY(t.Dialogs->Shown.empty());
        QTRY_COMPARE_WITH_TIMEOUT(label->text(), U("Přerušit"), 20000);
        t.Dialogs->Answers = {true};
        t.Window->pnlBackupClick();
        QCOMPARE(t.Dialogs->Shown.size(), size_t(1));
        // Back to the start action only once the stopped run has ended.
        QTRY_COMPARE_WITH_TIMEOUT(label->text(), U("Zálohovat"), 20000);
        QVERIFY(!t.Window->Running());
    }

    void closeDuringRunAsksThenStops_data() {
        QTest::addColumn<bool>("yes");
        QTest::newRow("no keeps the run") << false;
        QTest::newRow("yes stops and closes") << true;
    }
    void closeDuringRunAsksThenStops() {
        QFETCH(bool, yes);
        TSlowSite site;
        TShownWindow t;
        site.Configure(t.Profile);
        t.Open();
        auto* log = t.Find<QPlainTextEdit>("mLog");
        t.Window->pnlBackupClick();
        QVERIFY(QTest::qWaitFor([&] { return log->toPlainText().contains(U("Stahuji /www/page")); },
                                20000));
        t.Dialogs->Answers = {yes};
        // close() returns false when the question is answered no, and the window stays open with
        // the run still going.
        QCOMPARE(t.Window->close(), yes);
        QCOMPARE(t.Dialogs->Shown.size(), size_t(1));
        QCOMPARE(t.Dialogs->Shown[0].Caption, std::string("Otázka ..."));
        QCOMPARE(t.Dialogs->Shown[0].Text,
                 std::string("Zálohování ještě běží. Chcete ho přerušit a ukončit program?"));
        QVERIFY(t.Dialogs->Shown[0].Default == TDefaultAnswer::No);
        // After a no, the test closes again with a yes, so both rows end with a closed window and
        // the same cleanup checks.
        if (!yes) {
            QVERIFY(t.Window->Running());
            t.Dialogs->Answers = {true};
            QVERIFY(t.Window->close());
        }
        // Closed only after the clean-up.
        QVERIFY(!t.Window->Running());
        // close must return only after the worker is gone and the temporary files are removed; the
        // saved Left equal to the frame's left shows the position was still written.
        QVERIFY(!t.Window->WorkerMayBeAlive());
        QVERIFY(!std::filesystem::exists(t.Profile.Utils().AppDataDir() + "tmp"));
        QVERIFY(NoZipIn(t.Profile.Utils().AppDataDir()));
        QCOMPARE(t.Profile.ReadInt(SettingKeys::Left, -1), t.Window->frameGeometry().left());
    }
};

MURNO_GUI_TEST_MAIN(TfrmMainRunTest)
#include "fmain_run_test.moc"
