/*
 * GUI tests for the connection check started by the Preferences dialog's "Test spojení" button.
 * Each test fills the dialog's edits without saving, starts the check, and waits for the message
 * recorded by TScriptedDialogs. It then compares the message kind, caption and report lines, the
 * button's state during and after the check, and whether the settings file and the trust store
 * stay untouched. Three servers live as members for the whole class and are started once in
 * initTestCase. Ftp answers normally and Stalled stalls its login; a secure server is started
 * inside the trust test itself.
 */
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <memory>

#include "TGuiProfile.h"
#include "TScriptedDialogs.h"
#include "app/fPreferences.h"
#include "backup/trust/TCertificateReader.h"
#include "backup/trust/TTrustStore.h"
#include "support/TFtpTestServer.h"
#include "support/THttpTestServer.h"
#include "support/TServerProcess.h"
#include "support/TTestCertificates.h"
#include "support/TestFiles.h"

namespace {

QString U(const char* text) {
    return QString::fromUtf8(text);
}

// The Preferences dialog, shown, with the values of a test site typed in and never saved.
struct TCheckDialog {
    // Profile is declared before Dialog because the dialog is built from Profile.Utils(); Dialogs
    // comes first for the same reason.
    TGuiProfile Profile;
    std::shared_ptr<TScriptedDialogs> Dialogs = std::make_shared<TScriptedDialogs>();
    std::unique_ptr<TfrmPreferences> Dialog =
        std::make_unique<TfrmPreferences>(Profile.Utils(), Dialogs);

    // FormShow loads the stored values into the edits before the dialog is shown.
    TCheckDialog() {
        Dialog->FormShow();
        Dialog->show();
    }
    // Sets the text directly, without key events, so nothing is saved until OK.
    void Type(const char* name, const QString& text) const {
        Dialog->findChild<QLineEdit*>(QString::fromLatin1(name))->setText(text);
    }
    void Type(const char* name, const std::string& text) const {
        Type(name, QString::fromStdString(text));
    }
    QPushButton* Test() const { return Dialog->findChild<QPushButton*>("btnTest"); }
};

}  // namespace

class TfrmPreferencesCheckTest : public QObject {
    Q_OBJECT

  private slots:
    // Runs once before all slots, so every test shares the same two started FTP servers.
    void initTestCase() {
        Ftp.AddFile("www/index.html", "<p>web</p>");
        Ftp.Start();
        Stalled.AddFolder("www");
        // This server withholds its reply to PASS, which keeps a login waiting; closingCancels
        // relies on that.
        Stalled.Start({"--stall-reply", "PASS"});
    }

    // Each row gives the values to type, whether the backup script answers, the expected message
    // kind, and one fragment per report line. The line count must match exactly, so each row
    // expects three lines.
    void reports_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("scriptAnswers");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("lines");  // a part of each line
        QTest::newRow("all good") << U(TFtpTestServer::Password) << "/www/" << true << "information"
                                  << QStringList{
                                         U(": v pořádku"),
                                         U("Adresář s webem /www/: v pořádku (položek: 1)"),
                                         U("odpovídá (záloha databáze se při zkoušce nespouští)")};
        // With the wrong password the login fails, and the folder line reports that it cannot be
        // checked without a login.
        QTest::newRow("wrong password")
            << "spatne"
            << "/www/" << true << "error"
            << QStringList{U("se nezdařilo: "), U("nelze ověřit bez přihlášení"), U("odpovídá")};
        QTest::newRow("missing folder")
            << U(TFtpTestServer::Password) << "/neni/" << true << "error"
            << QStringList{U(": v pořádku"), U("nelze otevřít: "), U("odpovídá")};
        // The script address uses a free port with nothing listening, so the third line reports a
        // refused connection.
        QTest::newRow("script not answering")
            << U(TFtpTestServer::Password) << "/www/" << false << "error"
            << QStringList{U(": v pořádku"), U(": v pořádku"),
                           U("neodpovídá: Chyba: Connection refused — Server odmítl "
                             "spojení")};
    }
    void reports() {
        QFETCH(QString, password);
        QFETCH(QString, folder);
        QFETCH(bool, scriptAnswers);
        QFETCH(QString, kind);
        QFETCH(QStringList, lines);
        TCheckDialog t;
        t.Type("edtFtpAddress", "ftp://" + Ftp.Address());
        t.Type("edtFtpUserName", std::string(TFtpTestServer::User));
        t.Type("edtFtpPassword", password);
        t.Type("edtFTPDir", folder);
        // The answering case points at a path on the HTTP test server; the other case uses a free
        // port that refuses connections.
        t.Type("edtBackupScript",
               scriptAnswers
                   ? Http.Origin() + "/status/403"
                   : "http://127.0.0.1:" + std::to_string(TServerProcess::FreePort()) + "/z.php");
        t.Type("edtBackupPasswd", U("db-Secret-7"));
        // The click starts the check, and the lines below observe it while it is still running.
        QTest::mouseClick(t.Test(), Qt::LeftButton);
        // The scheme was taken apart before the check used the address.
        QCOMPARE(t.Dialog->findChild<QLineEdit*>("edtFtpAddress")->text(),
                 QString::fromStdString(Ftp.Address()));
        QVERIFY(!t.Test()->isEnabled());
        QCOMPARE(t.Test()->text(), U("Zkouším ..."));
        // Waits up to 30 s for the single report message.
        QTRY_COMPARE_WITH_TIMEOUT(t.Dialogs->Shown.size(), size_t(1), 30000);
        const auto& shown = t.Dialogs->Shown[0];
        QCOMPARE(QString::fromStdString(shown.Kind), kind);
        QCOMPARE(shown.Caption, std::string("Test spojení"));
        // The report is split on newlines and each line is matched with its fragment in order.
        const QStringList got = QString::fromStdString(shown.Text).split('\n');
        QCOMPARE(got.size(), lines.size());
        for (int i = 0; i < lines.size(); ++i) {
            QVERIFY2(got[i].contains(lines[i]), qPrintable(got[i]));
            // No line may contain the typed FTP password; only the wrong-password row is exempt
            // from this check.
            QVERIFY(!got[i].contains(password) || password == "spatne");
            QVERIFY(!got[i].contains(U("db-Secret-7")));
        }
        // After the report the button is enabled again and shows its normal label.
        QVERIFY(t.Test()->isEnabled());
        QCOMPARE(t.Test()->text(), U("Test spojení"));
        // The check saves nothing; the dialog stays open.
        QVERIFY(!t.Profile.SettingsFileExists());
        QVERIFY(t.Dialog->isVisible());
        // The HTTP server's request log must contain no "zal", in line with the report's note that
        // no database backup runs during a check.
        QVERIFY(Http.Requests().find("zal") == std::string::npos);
    }

    // Enter on the focused button starts the check; a second Enter while it runs does not
    // close the dialog through OK; afterwards the focus is back on the button.
    void enterOnTheTestButtonChecksAndKeepsTheDialogOpen() {
        TCheckDialog t;
        t.Type("edtFtpAddress", Ftp.Address());
        t.Type("edtFtpUserName", std::string(TFtpTestServer::User));
        t.Type("edtFtpPassword", U(TFtpTestServer::Password));
        t.Type("edtFTPDir", U("/www/"));
        // The window must be active before keyboard focus and key clicks reach the button.
        t.Dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(t.Dialog.get()));
        t.Test()->setFocus();
        QTRY_VERIFY(t.Test()->hasFocus());
        QTest::keyClick(t.Test(), Qt::Key_Return);
        QCOMPARE(t.Test()->text(), U("Zkouším ..."));
        // The second Return goes to whichever widget holds focus while the check runs, and it must
        // not accept the dialog.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(t.Dialog->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(t.Dialogs->Shown.size(), size_t(1), 30000);
        QCOMPARE(t.Dialogs->Shown[0].Caption, std::string("Test spojení"));
        QVERIFY(t.Dialog->isVisible());
        // Once the check ends, focus returns to the button.
        QTRY_VERIFY(t.Test()->hasFocus());
        // Elsewhere Enter presses OK again.
        t.Dialog->findChild<QLineEdit*>("edtFtpUserName")->setFocus();
        // Focus in an edit makes OK the default button again.
        QTRY_VERIFY(t.Dialog->findChild<QPushButton*>("btnOK")->isDefault());
    }

    void refusedValueStartsNoCheck_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown scheme") << U("http://ftp.example.cz") << U("Neznámý protokol FTP");
        QTest::newRow("no address")
            << QString() << U("Zadejte, prosím, v nastavení správnou adresu FTP serveru");
    }
    void refusedValueStartsNoCheck() {
        QFETCH(QString, address);
        QFETCH(QString, error);
        TCheckDialog t;
        t.Type("edtFtpAddress", address);
        QTest::mouseClick(t.Test(), Qt::LeftButton);
        // The refusal is already recorded when the click returns, without waiting, so no network
        // check was started.
        QCOMPARE(t.Dialogs->Shown.size(), size_t(1));
        QCOMPARE(t.Dialogs->Shown[0].Kind, std::string("error"));
        QVERIFY2(QString::fromStdString(t.Dialogs->Shown[0].Text).startsWith(error),
                 t.Dialogs->Shown[0].Text.c_str());
        QVERIFY(t.Test()->isEnabled());
    }

    // An FTPS server nobody vouches for gets the question a backup asks ("Ne" by default);
    // trusted, the check runs again through to the password, declined, nothing is stored.
    void untrustedServerIsAskedAbout_data() {
        QTest::addColumn<bool>("trust");
        QTest::newRow("trusted") << true;
        QTest::newRow("declined") << false;
    }
    void untrustedServerIsAskedAbout() {
        QFETCH(bool, trust);
        TTestCertificates certs;
        TFtpTestServer secure;
        secure.AddFile("www/index.html", "<p>web</p>");
        // The certificate belongs to the "Stranger" pair, which the fresh profile's trust store
        // does not hold, and TLS is required for every connection.
        secure.Start({"--tls-cert", certs.Stranger().CertFile, "--tls-key",
                      certs.Stranger().KeyFile, "--tls-required"});
        TCheckDialog t;
        t.Type("edtFtpAddress", "ftps://" + secure.Address());
        t.Type("edtFtpUserName", std::string(TFtpTestServer::User));
        t.Type("edtFtpPassword", U(TFtpTestServer::Password));
        t.Type("edtFTPDir", U("/www/"));
        // This single answer goes to the trust question; the final report needs none.
        t.Dialogs->Answers.push_back(trust);
        QTest::mouseClick(t.Test(), Qt::LeftButton);
        // Two messages are expected: first the trust question, then the check's report.
        QTRY_COMPARE_WITH_TIMEOUT(t.Dialogs->Shown.size(), size_t(2), 30000);
        const auto& question = t.Dialogs->Shown[0];
        QCOMPARE(question.Kind, std::string("question"));
        QVERIFY(question.Default == TDefaultAnswer::No);
        // The fingerprint read from the same certificate file must appear in the question text.
        const std::string pinned =
            TCertificateReader::FromPem(ReadFileBytes(certs.Stranger().CertFile)).Fingerprint;
        QVERIFY2(question.Text.find(pinned) != std::string::npos, question.Text.c_str());
        const std::string pins = TTrustStore(t.Profile.Utils().AppCfgDir()).PinFile();
        const auto& answer = t.Dialogs->Shown[1];
        QCOMPARE(answer.Caption, std::string("Test spojení"));
        if (trust) {
            QCOMPARE(answer.Kind, std::string("information"));
            QVERIFY2(answer.Text.find("(položek: 1)") != std::string::npos, answer.Text.c_str());
            // On trust, the fingerprint is saved to the pin file and the login goes through,
            // listing one entry; on refusal no pin file is created.
            QVERIFY(ReadFileBytes(pins).find(pinned) != std::string::npos);
        } else {
            QCOMPARE(answer.Kind, std::string("error"));
            QVERIFY(!std::filesystem::exists(pins));
        }
        QVERIFY(t.Test()->isEnabled());
    }

    void closingCancels_data() {
        QTest::addColumn<bool>("destroy");
        QTest::newRow("Storno") << false;
        QTest::newRow("dialog destroyed") << true;
    }
    void closingCancels() {
        QFETCH(bool, destroy);
        TCheckDialog t;
        // The stalled server keeps the login waiting, so the check is still running when the
        // dialog is closed.
        t.Type("edtFtpAddress", Stalled.Address());
        t.Type("edtFtpUserName", std::string(TFtpTestServer::User));
        t.Type("edtFtpPassword", std::string(TFtpTestServer::Password));
        QTest::mouseClick(t.Test(), Qt::LeftButton);
        QVERIFY(!t.Test()->isEnabled());
        // Gives the check time to start before it is closed.
        QTest::qWait(300);
        QElapsedTimer closing;
        closing.start();
        if (destroy) {
            // Destroying the dialog while its check runs must cancel the check as quickly as
            // Storno does.
            t.Dialog.reset();
        } else {
            QTest::mouseClick(t.Dialog->findChild<QPushButton*>("btnStorno"), Qt::LeftButton);
            QCOMPARE(t.Dialog->result(), int(QDialog::Rejected));
        }
        // The stalled login would hold a check for its 10 s reply limit.
        QVERIFY2(closing.elapsed() < 3000, qPrintable(QString::number(closing.elapsed())));
        // Waits again to prove that a cancelled check shows no late message.
        QTest::qWait(300);
        QVERIFY(t.Dialogs->Shown.empty());
    }

  private:
    // Started in initTestCase and shared by every slot.
    TFtpTestServer Ftp;
    TFtpTestServer Stalled;
    THttpTestServer Http;
};

MURNO_GUI_TEST_MAIN(TfrmPreferencesCheckTest)
#include "fPreferences_check_test.moc"
