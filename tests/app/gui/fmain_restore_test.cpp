// Restoring from the window against the sample hosting (its FTP server and its older
// database-backup script on 127.0.0.1): the newest archive is proposed, the plan is asked
// about with "Ne" by default, a yes puts the host's files back (its own extra files stay),
// anything else changes nothing, and a stop in the middle of the uploads leaves neither
// temporary names nor half-written files.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <deque>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TGuiProfile.h"
#include "TScriptedDialogs.h"
#include "app/fmain.h"
#include "backup/restore/TFtpUpload.h"
#include "backup/trust/TTrustStore.h"
#include "common/Texts.h"
#include "settings/SettingKeys.h"
#include "settings/TSettingsFile.h"
#include "support/TSampleHosting.h"
#include "support/TTestCertificates.h"
#include "support/TestFiles.h"

namespace fs = std::filesystem;

namespace {

QString U(const std::string& text) {
    return QString::fromStdString(text);
}

// Every file below a folder with its bytes, by its path below it.
std::map<std::string, std::string> Tree(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(folder))) {
        if (entry.is_regular_file()) {
            files[fs::relative(entry.path(), fs::path(folder)).string()] =
                ReadFileBytes(entry.path().string());
        }
    }
    return files;
}

// A window on the owner's profile of the sample hosting, after one backup from the tile.
struct TBackedUpSite {
    TSampleHosting Hosting;
    TGuiProfile Profile;
    std::shared_ptr<TScriptedDialogs> Dialogs = std::make_shared<TScriptedDialogs>();
    std::unique_ptr<TfrmMain> Window;
    std::string Archive;
    std::map<std::string, std::string> Backed;  // the host's files at the backup

    void BackUp() {
        Hosting.ConfigureOwner(Profile.Utils());
        Window = std::make_unique<TfrmMain>(Dialogs);
        Window->AttachUtils(Profile.Utils());
        Window->show();
        QVERIFY(QTest::qWaitForWindowExposed(Window.get()));
        QVERIFY(Action()->isEnabled());
        Window->pnlBackupClick();
        QVERIFY(QTest::qWaitFor([&] { return Window->Running(); }, 20000));
        // No restore while a backup runs.
        QVERIFY(!Action()->isEnabled());
        Window->RestoreClick();
        QVERIFY(Dialogs->Proposed.empty());
        QVERIFY(QTest::qWaitFor([&] { return !Window->Running(); }, 120000));
        QVERIFY(QTest::qWaitFor([&] { return Action()->isEnabled(); }, 20000));
        QVERIFY(Button()->isVisible());
        Archive = Field("edtArchivePath")->text().toStdString();
        QVERIFY2(fs::exists(fs::path(Archive)), Archive.c_str());
        Backed = Tree(Hosting.WebFolder());
        Dialogs->Shown.clear();
    }
    // Edits a file, deletes one and adds one of the host's own.
    void Change() const {
        WriteFileBytes(Hosting.WebFolder() + "index.html", "hacked");
        fs::remove(fs::path(Hosting.WebFolder() + "dokumenty/ceník 2024.txt"));
        WriteFileBytes(Hosting.WebFolder() + "extra.php", "<?php // the host's own\n");
    }
    // Restores through "Obnovit…" with the choice and answers and waits for its end.
    void Restore(std::optional<TRestoreChoice> choice, std::deque<bool> answers) {
        Dialogs->Restores = {std::move(choice)};
        Dialogs->Answers = std::move(answers);
        Button()->click();
        QVERIFY2(QTest::qWaitFor([&] { return !Window->Restoring(); }, 120000), qPrintable(Log()));
    }
    static TRestoreChoice FilesOnly() { return TRestoreChoice{"", true, false}; }
    size_t Records() const {
        const fs::path logs = fs::path(Profile.Utils().AppDataDir() + "logs");
        return fs::exists(logs) ? static_cast<size_t>(std::distance(fs::directory_iterator(logs),
                                                                    fs::directory_iterator()))
                                : 0;
    }
    // The plan's question, the first question shown.
    const TScriptedDialogs::TShown* PlanQuestion() const {
        for (const auto& shown : Dialogs->Shown) {
            if (shown.Kind == "question" && shown.Caption == Texts::RestoreWindow::cPlanCaption) {
                return &shown;
            }
        }
        return nullptr;
    }
    QAction* Action() const { return Window->findChild<QAction*>("actRestore"); }
    QPushButton* Button() const { return Window->findChild<QPushButton*>("btnRestore"); }
    QLineEdit* Field(const char* name) const { return Window->findChild<QLineEdit*>(name); }
    QString Status() const { return Window->findChild<QLabel*>("lblStatus")->text(); }
    QString Log() const { return Window->findChild<QPlainTextEdit*>("mLog")->toPlainText(); }
};

}  // namespace

class TfrmMainRestoreTest : public QObject {
    Q_OBJECT

  private slots:
    // The newest archive is proposed; the plan names what goes up and what stays, "Ne" by
    // default; after a yes the host holds the archive's files again, its own extra file still
    // there, and the end names the run's record.
    void restoreAfterAChangePutsTheFilesBack() {
        namespace R = Texts::Restore;
        TBackedUpSite t;
        t.BackUp();
        t.Change();
        const size_t records = t.Records();
        t.Restore(TBackedUpSite::FilesOnly(), {true});

        QCOMPARE(t.Dialogs->Proposed.size(), size_t(1));
        QCOMPARE(t.Dialogs->Proposed[0].Archive, t.Archive);
        QVERIFY(t.Dialogs->Proposed[0].Files && t.Dialogs->Proposed[0].Database);
        const auto* plan = t.PlanQuestion();
        QVERIFY(plan != nullptr);
        QVERIFY(plan->Default == TDefaultAnswer::No);
        for (const std::string& part :
             {Texts::RestoreWindow::PlanArchive(t.Archive), R::PlanNew(1), R::PlanDifferent(1),
              R::PlanOnlyOnHost(1), R::PlanDatabase(false),
              R::cPlanNewItem + std::string("dokumenty/ceník 2024.txt"),
              R::cPlanDifferentItem + std::string("index.html"),
              R::cPlanOnlyOnHostItem + std::string("extra.php"),
              std::string(Texts::RestoreWindow::cPlanQuestion)}) {
            QVERIFY2(U(plan->Text).contains(U(part)), qPrintable(U(plan->Text)));
        }

        auto expected = t.Backed;
        expected["extra.php"] = "<?php // the host's own\n";
        QVERIFY(Tree(t.Hosting.WebFolder()) == expected);
        QVERIFY2(t.Status().startsWith(U(Texts::RestoreWindow::cDone)), qPrintable(t.Status()));
        QVERIFY2(t.Status().contains(U(", nahráno souborů: 2 (")), qPrintable(t.Status()));
        QCOMPARE(t.Records(), records + 1);
        const std::string record = t.Field("edtArchivePath")->text().toStdString();
        QVERIFY2(t.Status().contains(U(Texts::RestoreWindow::Record(record))),
                 qPrintable(t.Status()));
        QVERIFY2(ReadFileBytes(record).find(R::cRestoreStarts) != std::string::npos,
                 record.c_str());
        QVERIFY(t.Action()->isEnabled());
        QCOMPARE(t.Window->findChild<QLabel*>("Label1")->text(),
                 QString::fromUtf8(Texts::Window::cBackupTile));
    }

    // The choice cancelled, the plan answered "Ne", a script that cannot restore the
    // database: the host stays as it is and no record is written.
    void nothingChangesWithoutAYes_data() {
        QTest::addColumn<bool>("chosen");
        QTest::addColumn<bool>("database");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QString>("status");
        QTest::newRow("choice cancelled") << false << false << false << QString();
        QTest::newRow("plan answered no")
            << true << false << true << QString::fromUtf8(Texts::Restore::cNotConfirmed);
        QTest::newRow("older script") << true << true << false
                                      << QString::fromUtf8(Texts::RestoreWindow::cFailed) +
                                             QString::fromUtf8(Texts::Restore::cOlderScript);
    }
    void nothingChangesWithoutAYes() {
        QFETCH(bool, chosen);
        QFETCH(bool, database);
        QFETCH(bool, asked);
        QFETCH(QString, status);
        TBackedUpSite t;
        t.BackUp();
        t.Change();
        const auto changed = Tree(t.Hosting.WebFolder());
        const size_t records = t.Records();
        const QString before = t.Status();
        std::optional<TRestoreChoice> choice;
        if (chosen) {
            choice = TRestoreChoice{"", true, database};
        }
        std::deque<bool> answers;
        if (asked) {
            answers.push_back(false);
        }
        t.Restore(choice, answers);
        QVERIFY(t.Dialogs->Answers.empty());
        QCOMPARE(t.PlanQuestion() != nullptr, asked);
        QVERIFY(Tree(t.Hosting.WebFolder()) == changed);
        QCOMPARE(t.Records(), records);
        QVERIFY2(t.Status().startsWith(status.isEmpty() ? before : status), qPrintable(t.Status()));
        QVERIFY(t.Action()->isEnabled());
        // The run let the data folder go: a backup starts again.
        t.Window->pnlBackupClick();
        QVERIFY2(QTest::qWaitFor([&] { return t.Window->Running(); }, 20000), qPrintable(t.Log()));
        QVERIFY(QTest::qWaitFor([&] { return !t.Window->Running(); }, 120000));
    }

    // A stop asked for while uploaded files wait under their temporary names (the server
    // never answers the rename; the question "Ne" by default): the host keeps no temporary
    // name and every file is whole, either as it was or as the archive has it; the end says
    // so, and a second restore puts everything back.
    void stopDuringTheUploadsLeavesNoTemporaryNames() {
        TBackedUpSite t;
        t.BackUp();
        t.Change();
        WriteFileBytes(t.Hosting.WebFolder() + "css/style.css", "body {}\n");
        WriteFileBytes(t.Hosting.WebFolder() + "obrázky/žluťoučký kůň.jpg", "not a picture");
        fs::remove(fs::path(t.Hosting.WebFolder() + "js/app.js"));
        const auto changed = Tree(t.Hosting.WebFolder());
        t.Hosting.RestartFtp({"--stall-reply", "RNFR"});
        t.Hosting.ConfigureOwner(t.Profile.Utils());

        const std::string temporary = TFtpUpload::TemporaryName("");
        const auto temporaries = [&] {
            std::vector<std::string> names;
            for (const auto& [name, bytes] : Tree(t.Hosting.WebFolder())) {
                if (fs::path(name).filename().string().starts_with(temporary)) {
                    names.push_back(name);
                }
            }
            return names;
        };
        // The state holds until the stop: the server keeps the rename unanswered.
        std::vector<std::string> waiting;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (waiting.empty() && t.Window->Running()) {
                waiting = temporaries();
                if (!waiting.empty()) {
                    t.Window->pnlBackupClick();
                }
            }
        });
        watch.start(10);
        t.Restore(TBackedUpSite::FilesOnly(), {true, true});
        watch.stop();
        QVERIFY2(!waiting.empty(), qPrintable(t.Log()));
        const auto& stop = t.Dialogs->Shown.back();
        QCOMPARE(stop.Text, std::string(Texts::RestoreWindow::cStopQuestion));
        QVERIFY(stop.Default == TDefaultAnswer::No);
        QVERIFY2(t.Status().startsWith(U(Texts::RestoreWindow::cInterrupted)),
                 qPrintable(t.Status()));

        QVERIFY2(temporaries().empty(), qPrintable(t.Log()));
        const auto after = Tree(t.Hosting.WebFolder());
        for (const auto& [name, bytes] : after) {
            const auto was = changed.find(name);
            const auto archived = t.Backed.find(name);
            const bool whole = (was != changed.end() && was->second == bytes) ||
                               (archived != t.Backed.end() && archived->second == bytes);
            QVERIFY2(whole, name.c_str());
        }
        QCOMPARE(after.count("extra.php"), size_t(1));

        t.Hosting.RestartFtp({});
        t.Hosting.ConfigureOwner(t.Profile.Utils());
        t.Dialogs->Shown.clear();
        t.Restore(TBackedUpSite::FilesOnly(), {true});
        auto expected = t.Backed;
        expected["extra.php"] = "<?php // the host's own\n";
        QVERIFY2(Tree(t.Hosting.WebFolder()) == expected, qPrintable(t.Log()));
        QVERIFY2(t.Status().startsWith(U(Texts::RestoreWindow::cDone)), qPrintable(t.Status()));
    }
    // A server nobody trusts yet gets the backup's trust question ("Ne" by default) once the
    // plan could not be made; yes stores the pin and offers the restore again, whose plan is
    // then asked about; no stores nothing. Either way the host is not changed.
    void untrustedServerGetsTheTrustQuestion_data() {
        QTest::addColumn<bool>("trust");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void untrustedServerGetsTheTrustQuestion() {
        QFETCH(bool, trust);
        TBackedUpSite t;
        t.BackUp();
        t.Change();
        const auto changed = Tree(t.Hosting.WebFolder());
        TTestCertificates certs;
        t.Hosting.RestartFtp({"--tls-cert", certs.Stranger().CertFile, "--tls-key",
                              certs.Stranger().KeyFile, "--tls-required"});
        t.Hosting.ConfigureOwner(t.Profile.Utils());
        TSettingsFile(t.Profile.Utils().AppCfgFile())
            .WriteString(SettingKeys::Section, SettingKeys::FtpProtocol, "ftps");
        const std::string pins = TTrustStore(t.Profile.Utils().AppCfgDir()).PinFile();

        t.Restore(TBackedUpSite::FilesOnly(), {trust, true, false});
        QVERIFY(QTest::qWaitFor([&] { return !t.Window->Restoring(); }, 120000));
        std::vector<std::string> captions;
        for (const auto& shown : t.Dialogs->Shown) {
            captions.push_back(shown.Caption);
        }
        const std::vector<std::string> expected =
            trust ? std::vector<std::string>{"", Texts::Security::TrustCaption,
                                             Texts::Security::TrustCaption,
                                             Texts::RestoreWindow::cPlanCaption}
                  : std::vector<std::string>{"", Texts::Security::TrustCaption};
        QVERIFY(captions == expected);
        QVERIFY(t.Dialogs->Shown[1].Default == TDefaultAnswer::No);
        QCOMPARE(fs::exists(fs::path(pins)), trust);
        if (trust) {
            QCOMPARE(t.Dialogs->Shown[2].Text,
                     std::string(Texts::RestoreWindow::cTrustStoredRestoreAgain));
            QVERIFY(U(t.Dialogs->Shown[3].Text).contains(U(Texts::Restore::PlanDifferent(1))));
        }
        QVERIFY(Tree(t.Hosting.WebFolder()) == changed);
    }
};

MURNO_GUI_TEST_MAIN(TfrmMainRestoreTest)
#include "fmain_restore_test.moc"
