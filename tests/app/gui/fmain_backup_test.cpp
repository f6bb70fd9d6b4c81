#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>

#include "TGuiProfile.h"
#include "TScriptedDialogs.h"
#include "app/fmain.h"
#include "support/TSampleHosting.h"

namespace {

QString U(const char* text) {
    return QString::fromUtf8(text);
}

}  // namespace

// A whole backup started from the Backup tile, against the sample hosting's FTP server and
// database-backup script on 127.0.0.1, shown in the window's log.
class TfrmMainBackupTest : public QObject {
    Q_OBJECT

  private slots:
    void backupFromTile() {
        TSampleHosting hosting;
        TGuiProfile profile;
        const auto& u = profile.Utils();
        hosting.ConfigureOwner(profile.Utils());

        auto dialogs = std::make_shared<TScriptedDialogs>();
        TfrmMain window(dialogs);
        window.AttachUtils(u);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        auto* label = window.findChild<QLabel*>("Label1");
        auto* tile = window.findChild<QWidget*>("pnlBackup");
        tile->setFocus();
        QTRY_VERIFY(tile->hasFocus());
        QTest::mouseClick(label, Qt::LeftButton, {}, label->rect().center());
        QVERIFY(dialogs->Shown.empty());
        QVERIFY(QTest::qWaitFor([&] { return window.Running(); }, 20000));

        // While the backup runs, Preferences are refused.
        window.pnlPreferencesClick();
        QCOMPARE(dialogs->Shown.size(), size_t(1));
        QCOMPARE(dialogs->Shown[0].Caption, std::string("Upozornění ..."));

        // The tile reads as a stop action while the run goes, at once when the focus has left
        // it (otherwise a moment after the start).
        window.findChild<QWidget*>("pnlPreferences")->setFocus();
        QTRY_VERIFY(!tile->hasFocus());
        QCOMPARE(label->text(), U("Přerušit"));
        // What the progress line and bar show while the run goes.
        auto* status = window.findChild<QLabel*>("lblStatus");
        auto* bar = window.findChild<QProgressBar*>("pbProgress");
        QStringList seen;
        QList<int> values;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (window.Running() && (seen.isEmpty() || seen.last() != status->text())) {
                seen.append(status->text());
                values.append(bar->maximum() > 0 ? bar->value() : -1);
            }
        });
        poll.start(5);

        auto* log = window.findChild<QPlainTextEdit*>("mLog");
        QVERIFY2(QTest::qWaitFor([&] { return !window.Running(); }, 120000),
                 qPrintable(log->toPlainText()));
        poll.stop();
        const QString text = log->toPlainText();
        const QStringList lines = text.split(QChar('\n'));
        QVERIFY2(lines.last().endsWith(U(": Záloha dat byla dokončena")), qPrintable(text));
        // Every entry carries a time stamp except the empty ones and continuation lines.
        QVERIFY2(lines.first().endsWith(U(": Zálohování začíná ...")), qPrintable(text));
        QCOMPARE(lines[1], QString());
        for (const char* expected :
             {": Připojeno k ", ": Adresář /www/", ": Soubory staženy", ": Mažu zálohy DB z FTP",
              ": Komprimuji soubory ...", ": Data byla zkomprimována do "}) {
            QVERIFY2(text.contains(U(expected)), expected);
        }
        QVERIFY(!text.contains(U(TSampleHosting::cFtpPassword)));
        QVERIFY(!text.contains(U(TSampleHosting::cScriptPassword)));

        // The archive line names the archive on the line after the stamp.
        const qsizetype archiveLine =
            lines.indexOf(QRegularExpression(QStringLiteral(".*: Data byla zkomprimována do $")));
        QVERIFY(archiveLine > 0 && archiveLine + 1 < lines.size());
        const std::string archive = lines[archiveLine + 1].toStdString();
        QVERIFY2(std::filesystem::exists(archive), archive.c_str());

        const auto dumps = hosting.WrittenDumps();
        QCOMPARE(dumps.size(), size_t(1));
        QCOMPARE(TSampleHosting::ArchiveContents(archive), hosting.ExpectedArchive(dumps[0]));
        QVERIFY(hosting.Dumps().empty());
        QVERIFY(!std::filesystem::exists(u.AppDataDir() + "tmp"));
        // The speed was blanked at the end of the download.
        QCOMPARE(window.findChild<QLabel*>("sbPanel1")->text(), QString());
        QCOMPARE(dialogs->Shown.size(), size_t(1));

        // Progress: the download counted files of those found.
        const QString all = seen.join(QChar('\n'));
        QVERIFY2(
            all.contains(QRegularExpression(U("Staženo \\d+ z \\d+ dosud nalezených souborů"))),
            qPrintable(all));
        // Empty folders are entries of the archive ("DIR name/") but not files of the summary.
        const auto entries = TSampleHosting::ArchiveContents(archive);
        const int files =
            int(std::count_if(entries.begin(), entries.end(),
                              [](const std::string& e) { return e.rfind("DIR ", 0) != 0; }));
        QVERIFY2(*std::max_element(values.begin(), values.end()) > 0, qPrintable(all));

        // The end: success in words with counts, the archive path readable in one line, the
        // folder opened through the dialog service.
        QVERIFY(QTest::qWaitFor([&] { return label->text() == U("Zálohovat"); }, 5000));
        const QString summary = status->text();
        QVERIFY2(summary.startsWith(U("Záloha je hotová: %1 souborů, ").arg(files)),
                 qPrintable(summary));
        QVERIFY2(summary.contains(U(", archiv ")) && summary.contains(U(", trvání 0:")),
                 qPrintable(summary));
        auto* path = window.findChild<QLineEdit*>("edtArchivePath");
        QVERIFY(path->isVisible() && path->isReadOnly());
        QCOMPARE(path->text().toStdString(), archive);
        QCOMPARE(bar->value(), 1000);
        window.findChild<QPushButton*>("btnOpenFolder")->click();
        QCOMPARE(dialogs->Shown.size(), size_t(2));
        QCOMPARE(dialogs->Shown[1].Kind, std::string("open"));
        QCOMPARE(dialogs->Shown[1].StartFolder,
                 std::filesystem::path(archive).parent_path().string());
    }

    // A second run of an unchanged site copies its files from the first run's archive: the
    // end summary counts them apart from the one file downloaded (the new dump), and the bar
    // still reaches its end.
    void aSecondRunCountsCopiedFilesApart() {
        TSampleHosting hosting;
        // An hour old: a file changed within two minutes of a listing is always downloaded.
        const auto anHourAgo =
            std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(hosting.WebFolder())) {
            std::filesystem::last_write_time(entry.path(), anHourAgo);
        }
        TGuiProfile profile;
        hosting.ConfigureOwner(profile.Utils());
        auto dialogs = std::make_shared<TScriptedDialogs>();
        TfrmMain window(dialogs);
        window.AttachUtils(profile.Utils());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* status = window.findChild<QLabel*>("lblStatus");
        auto* bar = window.findChild<QProgressBar*>("pbProgress");
        auto* log = window.findChild<QPlainTextEdit*>("mLog");
        const auto run = [&] {
            // Ended when the window has taken the end in, not only when the worker has said
            // so: a press before that would meet a busy tile.
            QSignalSpy ended(&window, &TfrmMain::RunEnded);
            window.pnlBackupClick();
            QVERIFY(QTest::qWaitFor([&] { return window.Running(); }, 20000));
            QVERIFY2(QTest::qWaitFor([&] { return ended.count() > 0; }, 120000),
                     qPrintable(log->toPlainText()));
            QVERIFY2(log->toPlainText().endsWith(U(": Záloha dat byla dokončena")),
                     qPrintable(log->toPlainText()));
        };

        run();
        QVERIFY2(!status->text().contains(U("převzato")), qPrintable(status->text()));
        log->clear();
        run();
        const qsizetype reused = log->toPlainText().count(U(": Převzato z předchozí zálohy: "));
        QVERIFY2(reused >= 5, qPrintable(log->toPlainText()));
        const QString summary = status->text();
        QVERIFY2(summary.startsWith(U("Záloha je hotová: 1 souborů, ")), qPrintable(summary));
        QVERIFY2(summary.contains(U(", převzato z předchozí zálohy %1 souborů, ").arg(reused)),
                 qPrintable(summary));
        QCOMPARE(bar->value(), 1000);
    }

    // A folder the server would not list: the archive is written without it, and the end
    // says the backup is incomplete while still offering the archive.
    void incompleteRunSaysSoAndShowsTheArchive() {
        TSampleHosting hosting({"--list-fail", "/www/dokumenty=550"});
        TGuiProfile profile;
        hosting.ConfigureOwner(profile.Utils());
        auto dialogs = std::make_shared<TScriptedDialogs>();
        TfrmMain window(dialogs);
        window.AttachUtils(profile.Utils());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        window.pnlBackupClick();
        QVERIFY(QTest::qWaitFor([&] { return window.Running(); }, 20000));
        auto* log = window.findChild<QPlainTextEdit*>("mLog");
        QVERIFY2(QTest::qWaitFor([&] { return !window.Running(); }, 120000),
                 qPrintable(log->toPlainText()));
        QVERIFY2(
            log->toPlainText().endsWith(U(": Záloha není úplná: 1 složku se nepodařilo načíst.")),
            qPrintable(log->toPlainText()));
        QTRY_VERIFY(window.findChild<QLabel*>("lblStatus")
                        ->text()
                        .startsWith(U("Záloha není úplná (co chybí, je v záznamu): ")));
        auto* path = window.findChild<QLineEdit*>("edtArchivePath");
        QVERIFY(path->isVisible());
        QVERIFY(std::filesystem::exists(path->text().toStdString()));
        QVERIFY(window.findChild<QPushButton*>("btnOpenFolder")->isVisible());
    }
};

MURNO_GUI_TEST_MAIN(TfrmMainBackupTest)
#include "fmain_backup_test.moc"
