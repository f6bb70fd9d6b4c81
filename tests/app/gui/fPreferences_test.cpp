/*
 * GUI tests for the Preferences dialog itself: its layout and tab order, how FormShow shows the
 * stored settings, and what OK validates, normalises and writes. TDialog pairs one test profile
 * with a dialog built on it. Reopen builds a new dialog on the same profile, which shows that
 * values survive through the settings file. A test usually seeds values with Profile.Write, calls
 * FormShow, types, presses OK or btnOKClick, then checks Profile.Read, SettingsText or the
 * messages recorded by the scripted dialogs.
 */
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <memory>

#include "TGuiProfile.h"
#include "TScriptedDialogs.h"
#include "app/fPreferences.h"
#include "common/EMurnoError.h"
#include "settings/SettingKeys.h"
#include "support/TRenameCounter.h"

namespace {

QString U(const char* text) {
    return QString::fromUtf8(text);
}

// Profile comes first so Utils() is valid when the dialog is made. Reopen replaces only the
// dialog, so the profile's file and the recorded Shown messages carry over.
struct TDialog {
    TGuiProfile Profile;
    std::shared_ptr<TScriptedDialogs> Dialogs = std::make_shared<TScriptedDialogs>();
    std::unique_ptr<TfrmPreferences> Dialog;

    TDialog() { Reopen(); }
    void Reopen() { Dialog = std::make_unique<TfrmPreferences>(Profile.Utils(), Dialogs); }
    // The name must be an existing QLineEdit, because Text and Type use the result without
    // checking it.
    QLineEdit* Edit(const char* name) const {
        return Dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
    }
    QString Text(const char* name) const { return Edit(name)->text(); }
    void Type(const char* name, const QString& text) const { Edit(name)->setText(text); }
};

}  // namespace

class TfrmPreferencesTest : public QObject {
    Q_OBJECT

  private slots:
    void layout() {
        TDialog t;
        QCOMPARE(t.Dialog->windowTitle(), U("Nastavení"));
        // Equal minimum and maximum sizes mean the dialog has a fixed size.
        QCOMPARE(t.Dialog->size(), QSize(658, 564));
        QCOMPARE(t.Dialog->minimumSize(), t.Dialog->maximumSize());
        QCOMPARE(t.Dialog->findChild<QPushButton*>("btnOK")->text(), U("&OK"));
        QCOMPARE(t.Dialog->findChild<QPushButton*>("btnStorno")->text(), U("&Storno"));
        QCOMPARE(t.Dialog->findChild<QPushButton*>("btnBrowse")->text(), U("Procházet"));
        QCOMPARE(t.Dialog->findChild<QPushButton*>("btnTest")->text(), U("Test spojení"));
        QCOMPARE(t.Dialog->findChild<QGroupBox*>("GroupBox1")->title(), U("FTP server"));
        QCOMPARE(t.Dialog->findChild<QGroupBox*>("GroupBox2")->title(), U("Databáze"));
        QCOMPARE(t.Dialog->findChild<QGroupBox*>("GroupBox3")->title(), U("Váš počítač"));
        const struct {
            const char* Edit;
            const char* Label;
        } labels[] = {
            {"edtFtpAddress", "Adresa FTP serveru (bez ftp:// na začátku)"},
            {"edtFtpUserName", "Uživatelské jméno"},
            {"edtFtpPassword", "Heslo na FTP server"},
            {"edtFTPDir", "Adresář s webem na FTP"},
            {"edtBackupScript", "Adresa scriptu pro zálohu databáze"},
            {"edtBackupPasswd", "Heslo"},
            {"edtDbBackupDir", "Adresář, do kterého se ukládá záloha databáze"},
            {"edtTargetDir", "Kam zálohovat"},
        };
        // For each edit it searches every label whose buddy is that edit; at least one must exist
        // and each must carry the expected text.
        for (const auto& l : labels) {
            bool found = false;
            for (const QLabel* label : t.Dialog->findChildren<QLabel*>()) {
                if (label->buddy() == t.Edit(l.Edit)) {
                    QCOMPARE(label->text(), U(l.Label));
                    found = true;
                }
            }
            QVERIFY2(found, l.Edit);
        }
        QCOMPARE(t.Edit("edtFtpPassword")->echoMode(), QLineEdit::Password);
        QCOMPARE(t.Edit("edtBackupPasswd")->echoMode(), QLineEdit::Password);
        QCOMPARE(t.Edit("edtFtpAddress")->echoMode(), QLineEdit::Normal);
    }

    void tabOrder() {
        TDialog t;
        const QStringList expected = {
            "btnOK",           "btnStorno",       "edtFtpAddress",   "cmbFtpProtocol",
            "edtFtpUserName",  "edtFtpPassword",  "edtFTPDir",       "btnTest",
            "edtBackupScript", "edtBackupPasswd", "edtDbBackupDir",  "edtTargetDir",
            "btnBrowse",       "chkIncremental",  "spnKeepArchives", "spnFtpConnections",
            "spnRetries"};
        QStringList order;
        // The focus chain is circular, so the walk starts at btnOK and stops as soon as the
        // expected number of names has been collected.
        QWidget* w = t.Dialog->findChild<QWidget*>("btnOK");
        while (order.size() < expected.size()) {
            // A spin box's own editor takes the focus on the spin box's behalf.
            const bool editorOfASpinBox = qobject_cast<QAbstractSpinBox*>(w->parentWidget());
            // Only widgets that accept Tab focus are listed, and the inner editor of a spin box is
            // skipped so the box counts once.
            if ((w->focusPolicy() & Qt::TabFocus) && !editorOfASpinBox) {
                order << w->objectName();
            }
            w = w->nextInFocusChain();
        }
        QCOMPARE(order, expected);
    }

    // The run settings the command line has: shown as stored (the default when absent or out
    // of range), limited to the table's range, and stored as changed.
    void runNumbersShownAndStored_data() {
        QTest::addColumn<QString>("spin");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("least");
        QTest::addColumn<int>("most");
        QTest::addColumn<int>("byDefault");
        QTest::newRow("kept archives") << U("spnKeepArchives") << U("KeepArchives")
                                       << U("Uchovávat záloh (0 = všechny)") << 0 << 10000 << 0;
        QTest::newRow("connections") << U("spnFtpConnections") << U("FtpConnections")
                                     << U("Spojení k serveru") << 1 << 10 << 4;
        QTest::newRow("retries") << U("spnRetries") << U("Retries") << U("Opakování po chybě") << 0
                                 << 100 << 5;
    }
    void runNumbersShownAndStored() {
        QFETCH(QString, spin);
        QFETCH(QString, key);
        QFETCH(QString, label);
        QFETCH(int, least);
        QFETCH(int, most);
        QFETCH(int, byDefault);
        const std::string name = key.toStdString();
        // Three stored states: none, one above the maximum (shown as the default, so connections
        // "11" shows 4), and "3", which is in range for every row and is shown as 3.
        for (const std::string& stored :
             {std::string(), std::to_string(most + 1), std::string("3")}) {
            TDialog t;
            if (!stored.empty()) {
                // Nothing is written in the empty case, so the key is truly absent.
                t.Profile.Write(name.c_str(), stored);
            }
            t.Dialog->FormShow();
            auto* box = t.Dialog->findChild<QSpinBox*>(spin);
            QVERIFY(box != nullptr);
            QCOMPARE(box->minimum(), least);
            QCOMPARE(box->maximum(), most);
            QCOMPARE(box->value(), stored == "3" ? 3 : byDefault);
            const QLabel* named = nullptr;
            for (const QLabel* each : t.Dialog->findChildren<QLabel*>()) {
                // Keeps the label whose buddy is this spin box.
                named = each->buddy() == box ? each : named;
            }
            QVERIFY(named != nullptr);
            QCOMPARE(named->text(), label);
            // Typed beyond the range, the box keeps to it.
            box->setValue(most + 50);
            QCOMPARE(box->value(), most);
            // Always 2 for these rows: 0+2 when the minimum is 0, and 1+1 for connections.
            box->setValue(least == 0 ? 2 : least + 1);
            // The address and user name are filled in so that OK accepts and writes.
            t.Type("edtFtpAddress", "ftp.example.com");
            t.Type("edtFtpUserName", "web");
            QTest::mouseClick(t.Dialog->findChild<QPushButton*>("btnOK"), Qt::LeftButton);
            // No message means OK passed validation.
            QVERIFY(t.Dialogs->Shown.empty());
            QCOMPARE(t.Profile.Read(name.c_str()), std::to_string(least == 0 ? 2 : least + 1));
            // Read back by the next opening.
            t.Reopen();
            t.Dialog->FormShow();
            // The reopened dialog reads the stored value back.
            QCOMPARE(t.Dialog->findChild<QSpinBox*>(spin)->value(), least == 0 ? 2 : least + 1);
        }
    }

    // The reuse of the previous archive: on unless the file says 0, and stored as shown.
    void incrementalShownAndStored() {
        // Absent or "1" shows the box checked; only "0" shows it unchecked.
        for (const char* stored : {"", "0", "1"}) {
            TDialog t;
            if (*stored != '\0') {
                t.Profile.Write(SettingKeys::Incremental, stored);
            }
            t.Dialog->FormShow();
            auto* box = t.Dialog->findChild<QCheckBox*>("chkIncremental");
            QCOMPARE(box->text(), U("Stahovat jen změněné soubory"));
            const bool on = std::string(stored) != "0";
            QCOMPARE(box->isChecked(), on);
            t.Type("edtFtpAddress", "ftp.example.com");
            t.Type("edtFtpUserName", "web");
            box->setChecked(!on);
            QTest::mouseClick(t.Dialog->findChild<QPushButton*>("btnOK"), Qt::LeftButton);
            // The opposite of what was shown is written, for example absent → checked → unticked →
            // "0".
            QCOMPARE(t.Profile.Read(SettingKeys::Incremental), std::string(on ? "0" : "1"));
        }
    }

    void typedSchemeTakenApart_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("protocol");
        QTest::addColumn<QString>("folder");
        // Rows give the typed text, the address left after the scheme, the protocol chosen and the
        // FTP folder stored.
        QTest::newRow("plain host") << "ftp.example.cz"
                                    << "ftp.example.cz"
                                    << "auto"
                                    << "/www/";
        QTest::newRow("ftp") << "ftp://ftp.example.cz"
                             << "ftp.example.cz"
                             << "ftp"
                             << "/www/";
        // The scheme is matched regardless of case, the trailing slash is dropped and the port
        // stays with the host.
        QTest::newRow("ftps, capitals, port, slash") << "FTPS://ftp.example.cz:2121/"
                                                     << "ftp.example.cz:2121"
                                                     << "ftps"
                                                     << "/www/";
        // A path after the host becomes the FTP folder, replacing the default "/www/".
        QTest::newRow("sftp with folder") << "sftp://ssh.example.cz/home/web/"
                                          << "ssh.example.cz"
                                          << "sftp"
                                          << "/home/web/";
    }
    void typedSchemeTakenApart() {
        QFETCH(QString, typed);
        QFETCH(QString, address);
        QFETCH(QString, protocol);
        QFETCH(QString, folder);
        TDialog t;
        t.Dialog->FormShow();
        auto* choice = t.Dialog->findChild<QComboBox*>("cmbFtpProtocol");
        // Four choices, which the refusal message below names as auto, ftp, ftps and sftp.
        QCOMPARE(choice->count(), 4);
        t.Type("edtFtpAddress", typed);
        t.Type("edtFtpUserName", "web");
        QTest::mouseClick(t.Dialog->findChild<QPushButton*>("btnOK"), Qt::LeftButton);
        // OK rewrites the address edit and the protocol choice in place, as well as the file.
        QCOMPARE(t.Text("edtFtpAddress"), address);
        QCOMPARE(choice->currentText(), protocol);
        QCOMPARE(t.Profile.Read(SettingKeys::FtpAddress), address.toStdString());
        QCOMPARE(t.Profile.Read(SettingKeys::FtpProtocol), protocol.toStdString());
        QCOMPARE(t.Profile.Read(SettingKeys::FtpDir), folder.toStdString());
        // Shown again from the file.
        t.Reopen();
        t.Dialog->FormShow();
        QCOMPARE(t.Dialog->findChild<QComboBox*>("cmbFtpProtocol")->currentText(), protocol);
    }

    // What no run could use is refused on OK, named, and nothing is written.
    void whatCannotWorkRefused_data() {
        QTest::addColumn<QByteArray>("edit");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("error");
        // Each row names the edit to spoil, the text typed into it and the exact error expected.
        QTest::newRow("unknown scheme")
            << QByteArray("edtFtpAddress") << U("http://ftp.example.cz")
            << U("Neznámý protokol FTP \"http\" (lze zvolit auto, ftp, ftps nebo sftp).");
        QTest::newRow("blank in the address") << QByteArray("edtFtpAddress") << U("ftp example.cz")
                                              << U("Neplatná adresa FTP serveru: ftp example.cz");
        // 99999 is refused as a port number.
        QTest::newRow("port out of range")
            << QByteArray("edtFtpAddress") << U("ftp.example.cz:99999")
            << U("Neplatný port FTP serveru: 99999");
        // The port part "web" is not a number, so the script address is refused.
        QTest::newRow("script port")
            << QByteArray("edtBackupScript") << U("https://example.cz:web/z.php")
            << U("Neplatná adresa scriptu pro zálohu databáze.");
    }
    void whatCannotWorkRefused() {
        QFETCH(QByteArray, edit);
        QFETCH(QString, typed);
        QFETCH(QString, error);
        TDialog t;
        t.Dialog->FormShow();
        t.Dialog->show();
        // Waits until the dialog is on screen so that a refusal can be seen to keep it open.
        QVERIFY(QTest::qWaitForWindowExposed(t.Dialog.get()));
        // A valid address goes in first; rows that spoil the address then overwrite it.
        t.Type("edtFtpAddress", "ftp.example.cz");
        t.Type(edit.constData(), typed);
        QTest::mouseClick(t.Dialog->findChild<QPushButton*>("btnOK"), Qt::LeftButton);
        QCOMPARE(t.Dialogs->Shown.size(), size_t(1));
        QCOMPARE(t.Dialogs->Shown[0].Kind, std::string("error"));
        QCOMPARE(QString::fromStdString(t.Dialogs->Shown[0].Text), error);
        QVERIFY(t.Dialog->isVisible());
        QCOMPARE(t.Text(edit.constData()), typed);
        // A refusal writes nothing, so the settings file is never created.
        QVERIFY(!t.Profile.SettingsFileExists());
    }

    void plainHttpScriptWarned() {
        TDialog t;
        t.Dialog->FormShow();
        auto* warning = t.Dialog->findChild<QLabel*>("lblScriptWarning");
        const struct {
            const char* Typed;
            bool Warned;
        } cases[] = {{"http://example.cz/z.php", true},
                     {"HTTP://example.cz/z.php", true},
                     {"https://example.cz/z.php", false},
                     {"", false}};
        for (const auto& c : cases) {
            t.Type("edtBackupScript", U(c.Typed));
            // isVisibleTo is measured against the dialog, so it works even though the dialog is
            // never shown; the warning appears only for the http scheme, in either case.
            QVERIFY2(warning->isVisibleTo(t.Dialog.get()) == c.Warned, c.Typed);
        }
        QVERIFY(warning->text().contains(U("http://")));
    }

    void freshProfileDefaults() {
        TDialog t;
        t.Dialog->FormShow();
        for (const char* name : {"edtFtpAddress", "edtFtpUserName", "edtFtpPassword",
                                 "edtBackupScript", "edtBackupPasswd", "edtDbBackupDir"}) {
            QCOMPARE(t.Text(name), QString());
        }
        QCOMPARE(t.Text("edtFTPDir"), U("/www/"));
        // An empty profile shows "/www/" as the FTP folder and the data folder as the target, and
        // FormShow creates no settings file.
        QCOMPARE(t.Text("edtTargetDir"), QString::fromStdString(t.Profile.Utils().AppDataDir()));
        QVERIFY(!t.Profile.SettingsFileExists());
    }

    void storedValuesShownDecoded() {
        TDialog t;
        const auto& u = t.Profile.Utils();
        t.Profile.Write(SettingKeys::FtpAddress, "ftp.example.cz");
        t.Profile.Write(SettingKeys::FtpUserName, "web");
        // Passwords are stored encoded with ToFish, and FormShow must show them decoded.
        t.Profile.Write(SettingKeys::FtpPassword, u.ToFish("tajné heslo"));
        t.Profile.Write(SettingKeys::FtpDir, "/public_html/");
        t.Profile.Write(SettingKeys::BackupScript, "https://example.cz/zaloha.php");
        t.Profile.Write(SettingKeys::BackupPassword, u.ToFish("db"));
        t.Profile.Write(SettingKeys::DbBackupDir, "/dump/");
        t.Profile.Write(SettingKeys::TargetDir, "/srv/zalohy/");
        t.Dialog->FormShow();
        QCOMPARE(t.Text("edtFtpAddress"), U("ftp.example.cz"));
        QCOMPARE(t.Text("edtFtpUserName"), U("web"));
        QCOMPARE(t.Text("edtFtpPassword"), U("tajné heslo"));
        QCOMPARE(t.Text("edtFTPDir"), U("/public_html/"));
        QCOMPARE(t.Text("edtBackupScript"), U("https://example.cz/zaloha.php"));
        QCOMPARE(t.Text("edtBackupPasswd"), U("db"));
        QCOMPARE(t.Text("edtDbBackupDir"), U("/dump/"));
        QCOMPARE(t.Text("edtTargetDir"), U("/srv/zalohy/"));
    }

    void okWritesEightKeysInOrder() {
        TDialog t;
        t.Dialog->FormShow();
        t.Type("edtFtpAddress", "ftp.example.cz");
        t.Type("edtFtpUserName", "web");
        t.Type("edtFtpPassword", U("žluťoučký kůň"));
        t.Type("edtFTPDir", "/www/");
        t.Type("edtBackupScript", "http://example.cz/z.php");
        t.Type("edtBackupPasswd", "pw2");
        t.Type("edtDbBackupDir", "/db/");
        t.Type("edtTargetDir", "/srv/zalohy");
        QTest::mouseClick(t.Dialog->findChild<QPushButton*>("btnOK"), Qt::LeftButton);
        QCOMPARE(t.Dialog->result(), int(QDialog::Accepted));
        QVERIFY(t.Dialogs->Shown.empty());

        // Each key is searched from where the previous one was found, so the keys must appear in
        // this order.
        const std::string text = t.Profile.SettingsText();
        size_t at = 0;
        for (const char* key : {"FtpAddress=", "FtpUserName=", "FtpPassword=", "FtpDir=",
                                "BackupScript=", "BackupPassword=", "DbBackupDir=", "TargetDir="}) {
            const size_t found = text.find(key, at);
            QVERIFY2(found != std::string::npos, key);
            at = found;
        }
        QCOMPARE(t.Profile.Read(SettingKeys::FtpAddress), std::string("ftp.example.cz"));
        // The target folder is stored with a trailing "/" added.
        QCOMPARE(t.Profile.Read(SettingKeys::TargetDir), std::string("/srv/zalohy/"));
        // Passwords are stored encoded, never in clear, and decode to what was typed.
        QVERIFY(text.find("žluťoučký") == std::string::npos);
        QVERIFY(text.find("pw2") == std::string::npos);
        const auto& u = t.Profile.Utils();
        QCOMPARE(u.FromFish(t.Profile.Read(SettingKeys::FtpPassword)),
                 std::string("žluťoučký kůň"));
        QCOMPARE(u.FromFish(t.Profile.Read(SettingKeys::BackupPassword)), std::string("pw2"));

        // Opened again, the dialog shows exactly what was confirmed.
        t.Reopen();
        t.Dialog->FormShow();
        QCOMPARE(t.Text("edtFtpPassword"), U("žluťoučký kůň"));
        QCOMPARE(t.Text("edtBackupPasswd"), U("pw2"));
        QCOMPARE(t.Text("edtTargetDir"), U("/srv/zalohy/"));
    }

    // Rows give the typed FTP and target folders and the values expected to be stored for each.
    void storedForms_data() {
        QTest::addColumn<QString>("ftpDir");
        QTest::addColumn<QString>("targetDir");
        QTest::addColumn<QString>("storedFtpDir");
        QTest::addColumn<QString>("storedTargetDir");
        QTest::newRow("plain") << "/web/"
                               << "/srv/z"
                               << "/web/"
                               << "/srv/z/";
        // A blank or whitespace-only FTP folder is stored as "/www/"; padded text that is not
        // blank is kept exactly as typed.
        QTest::newRow("blank folder") << ""
                                      << "/srv/z/"
                                      << "/www/"
                                      << "/srv/z/";
        // A target already ending in "\\" gets no added "/"; one ending in neither separator does,
        // for example "/srv/z" → "/srv/z/".
        QTest::newRow("spaces only") << "   "
                                     << "C:\\Zalohy\\"
                                     << "/www/"
                                     << "C:\\Zalohy\\";
        QTest::newRow("tab and spaces") << " \t "
                                        << "/a/b"
                                        << "/www/"
                                        << "/a/b/";
        QTest::newRow("spaces kept around a name") << "  /web/ "
                                                   << "/x"
                                                   << "  /web/ "
                                                   << "/x/";
        // An empty target stays empty: the backup then uses the data folder, where a lone
        // delimiter would name the root of the file system.
        QTest::newRow("empty target") << "/www/"
                                      << ""
                                      << "/www/"
                                      << "";
        QTest::newRow("folder not existing") << "/www/"
                                             << "/nikde/neni"
                                             << "/www/"
                                             << "/nikde/neni/";
    }
    void storedForms() {
        QFETCH(QString, ftpDir);
        QFETCH(QString, targetDir);
        QFETCH(QString, storedFtpDir);
        QFETCH(QString, storedTargetDir);
        TDialog t;
        t.Dialog->FormShow();
        t.Type("edtFTPDir", ftpDir);
        t.Type("edtTargetDir", targetDir);
        t.Dialog->btnOKClick();
        QCOMPARE(t.Dialog->result(), int(QDialog::Accepted));
        // A blank folder is also corrected in the edit itself.
        QCOMPARE(t.Text("edtFTPDir"), storedFtpDir);
        const std::string text = t.Profile.SettingsText();
        // Matches the whole stored line, with either line ending.
        QVERIFY2(
            text.find("FtpDir=" + storedFtpDir.toStdString() + "\n") != std::string::npos ||
                text.find("FtpDir=" + storedFtpDir.toStdString() + "\r\n") != std::string::npos,
            text.c_str());
        QCOMPARE(QString::fromStdString(t.Profile.Read(SettingKeys::TargetDir)), storedTargetDir);
    }

    void emptyPasswordsStoredEmpty() {
        TDialog t;
        t.Dialog->FormShow();
        t.Type("edtFtpAddress", "ftp.example.cz");
        t.Dialog->btnOKClick();
        // An empty password is stored as an empty value rather than encoded.
        QCOMPARE(t.Profile.Read(SettingKeys::FtpPassword), std::string());
        QCOMPARE(t.Profile.Read(SettingKeys::BackupPassword), std::string());
    }

    void confirmWithoutChangesKeepsValues() {
        TDialog t;
        const auto& u = t.Profile.Utils();
        t.Profile.Write(SettingKeys::FtpAddress, "ftp.example.cz");
        t.Profile.Write(SettingKeys::FtpPassword, u.ToFish("heslo"));
        t.Profile.Write(SettingKeys::TargetDir, "/srv/bez/lomitka");
        t.Dialog->FormShow();
        // OK with no edits still writes the default FTP folder and adds the missing slash to the
        // stored target.
        t.Dialog->btnOKClick();
        QCOMPARE(t.Profile.Read(SettingKeys::FtpAddress), std::string("ftp.example.cz"));
        QCOMPARE(u.FromFish(t.Profile.Read(SettingKeys::FtpPassword)), std::string("heslo"));
        QCOMPARE(t.Profile.Read(SettingKeys::FtpDir), std::string("/www/"));
        QCOMPARE(t.Profile.Read(SettingKeys::TargetDir), std::string("/srv/bez/lomitka/"));
    }

    void stornoAndEscapeSaveNothing_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Storno") << false;
        QTest::newRow("Esc") << true;
    }
    void stornoAndEscapeSaveNothing() {
        QFETCH(bool, escape);
        TDialog t;
        t.Dialog->FormShow();
        t.Dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(t.Dialog.get()));
        t.Type("edtFtpAddress", "ftp.example.cz");
        if (escape) {
            // Escape is sent to an edit and reaches the dialog, which rejects exactly as Storno
            // does.
            QTest::keyClick(t.Edit("edtFtpAddress"), Qt::Key_Escape);
        } else {
            QTest::mouseClick(t.Dialog->findChild<QPushButton*>("btnStorno"), Qt::LeftButton);
        }
        QCOMPARE(t.Dialog->result(), int(QDialog::Rejected));
        QVERIFY(!t.Dialog->isVisible());
        QVERIFY(!t.Profile.SettingsFileExists());
    }

    void browse() {
        TDialog t;
        t.Dialog->FormShow();
        t.Type("edtTargetDir", "/srv/start/");
        // The first browse picks a folder and the second is cancelled.
        t.Dialogs->Folders = {std::string("/srv/vybrano"), std::nullopt};
        QTest::mouseClick(t.Dialog->findChild<QPushButton*>("btnBrowse"), Qt::LeftButton);
        QCOMPARE(t.Dialogs->Shown.size(), size_t(1));
        QCOMPARE(t.Dialogs->Shown[0].Kind, std::string("folder"));
        QCOMPARE(t.Dialogs->Shown[0].Caption,
                 std::string("Vyberte adresář do kterého se budou ukládat zálohy"));
        // The picker starts from whatever the target edit currently holds.
        QCOMPARE(t.Dialogs->Shown[0].StartFolder, std::string("/srv/start/"));
        // The picked folder is shown with a trailing "/" added.
        QCOMPARE(t.Text("edtTargetDir"), U("/srv/vybrano/"));
        // Cancelling the picker changes nothing; nothing is saved before OK.
        t.Dialog->btnBrowseClick();
        QCOMPARE(t.Text("edtTargetDir"), U("/srv/vybrano/"));
        QVERIFY(!t.Profile.SettingsFileExists());
    }

    void damagedPasswordThrows_data() {
        QTest::addColumn<QByteArray>("key");
        QTest::newRow("FTP") << QByteArray(SettingKeys::FtpPassword);
        QTest::newRow("database") << QByteArray(SettingKeys::BackupPassword);
    }
    void damagedPasswordThrows() {
        QFETCH(QByteArray, key);
        TDialog t;
        // ToFish is called once before the raw value is written; its argument says this creates
        // the key.
        t.Profile.Utils().ToFish("creates the key");
        // The raw value written here is not a ToFish encoding, so decoding it in FormShow throws
        // an EMurnoError whose text names the settings key.
        t.Profile.Write(key.constData(), "!!!!");
        bool thrown = false;
        try {
            t.Dialog->FormShow();
        } catch (const EMurnoError& e) {
            thrown = true;
            QVERIFY2(std::string(e.what()).find(key.constData()) != std::string::npos, e.what());
        }
        QVERIFY(thrown);
    }

    void controlCharactersRefused_data() {
        QTest::addColumn<QByteArray>("edit");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QString>("typed");
        // Line breaks, tab, escape and delete are each refused; the message names the settings
        // key, not the edit.
        QTest::newRow("line break in the address")
            << QByteArray("edtFtpAddress") << QByteArray("FtpAddress") << U("ftp.cz\r\ntajne=1");
        QTest::newRow("tab in the password")
            << QByteArray("edtFtpPassword") << QByteArray("FtpPassword") << U("tajne\theslo");
        QTest::newRow("escape in the target")
            << QByteArray("edtTargetDir") << QByteArray("TargetDir") << U("/srv/\x1Btajne");
        QTest::newRow("delete in the dump folder")
            << QByteArray("edtDbBackupDir") << QByteArray("DbBackupDir") << U("/dump/tajne\x7F");
    }
    void controlCharactersRefused() {
        QFETCH(QByteArray, edit);
        QFETCH(QByteArray, key);
        QFETCH(QString, typed);
        TDialog t;
        t.Dialog->FormShow();
        t.Dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(t.Dialog.get()));
        t.Type("edtFtpAddress", "ftp.example.cz");
        t.Type(edit.constData(), typed);
        t.Dialog->btnOKClick();
        QCOMPARE(t.Dialogs->Shown.size(), size_t(1));
        QCOMPARE(t.Dialogs->Shown[0].Kind, std::string("error"));
        QCOMPARE(t.Dialogs->Shown[0].Caption, std::string("Chyba ..."));
        QCOMPARE(t.Dialogs->Shown[0].Text,
                 "Hodnota nastavení „" + key.toStdString() +
                     "“ obsahuje řídicí znaky (tabulátor, konec řádku a podobně), které "
                     "nastavení obsahovat nesmí.");
        QVERIFY(t.Dialog->isVisible());
        QCOMPARE(t.Text(edit.constData()), typed);
        QVERIFY(!t.Profile.SettingsFileExists());
    }

    void everythingIsWrittenInOneRewrite() {
        TDialog t;
        t.Profile.Write(SettingKeys::FtpAddress, "old.example.cz");
        t.Dialog->FormShow();
        // TRenameCounter counts renames of the settings file, so exactly one rename shows that all
        // changed values went in a single replacement.
        TRenameCounter renames(t.Profile.Utils().AppCfgFile());
        t.Type("edtFtpAddress", "ftp.example.cz");
        t.Type("edtFtpPassword", "heslo");
        t.Type("edtBackupPasswd", "db");
        t.Dialog->btnOKClick();
        QCOMPARE(t.Dialog->result(), int(QDialog::Accepted));
        QCOMPARE(renames.Count(), 1);
        QCOMPARE(t.Profile.Read(SettingKeys::FtpAddress), std::string("ftp.example.cz"));
    }

    void writeFailureKeepsDialogOpen() {
        TDialog t;
        t.Dialog->FormShow();
        t.Dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(t.Dialog.get()));
        // A folder where the settings file should be: it can be neither read nor replaced,
        // even by root.
        QVERIFY(QDir().mkpath(QString::fromStdString(t.Profile.Utils().AppCfgFile())));
        t.Type("edtFtpPassword", "neprozradit");
        t.Dialog->btnOKClick();
        QCOMPARE(t.Dialogs->Shown.size(), size_t(1));
        QCOMPARE(t.Dialogs->Shown[0].Kind, std::string("error"));
        QCOMPARE(t.Dialogs->Shown[0].Caption, std::string("Chyba ..."));
        // The error text must not repeat the typed password.
        QVERIFY(t.Dialogs->Shown[0].Text.find("neprozradit") == std::string::npos);
        QVERIFY(t.Dialog->isVisible());
        // After the failure the typed values stay in the edits, so nothing has to be retyped.
        QCOMPARE(t.Text("edtFtpPassword"), U("neprozradit"));
    }
};

MURNO_GUI_TEST_MAIN(TfrmPreferencesTest)
#include "fPreferences_test.moc"
