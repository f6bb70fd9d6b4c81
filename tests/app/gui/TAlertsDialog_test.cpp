/*
 * Drives the alerts dialog through its widgets against three local peers: a session notification
 * bus, an SMTP server that accepts one user and password over a test certificate, and an HTTP
 * server. Type and Fill find the fields by object name and set every one of them, and Result reads
 * the status label that each test button writes. The first test presses each test button and
 * checks that the matching peer received the alert, that an answer of 500 is shown, and that
 * testing writes no alerts.ini. The second test checks that OK refuses an unusable web address,
 * stores the settings without the password in plain text, and that a new dialog loads them back.
 */
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <string>

#include "TGuiProfile.h"
#include "app/TAlertsDialog.h"
#include "backup/alert/TAlertSettings.h"
#include "common/Texts.h"
#include "support/THttpTestServer.h"
#include "support/TNotificationBus.h"
#include "support/TSmtpTestServer.h"
#include "support/TTempDir.h"
#include "support/TTestCertificates.h"
#include "support/TestFiles.h"

namespace {

// The expected Czech texts contain diacritics, so they are decoded as UTF-8 before they are
// compared with the label's QString.
QString U(const char* text) {
    return QString::fromUtf8(text);
}

// The SMTP server accepts only this password and the dialog is given the same one, so a mail test
// succeeds only if the dialog sends what was typed.
constexpr const char* cPassword = "Smtp-Okno-Heslo-44";

// On failure QVERIFY returns from this helper alone. The failure is recorded and setText is
// skipped, but the calling test goes on.
void Type(TAlertsDialog& dialog, const char* field, const std::string& text) {
    auto* edit = dialog.findChild<QLineEdit*>(field);
    QVERIFY(edit != nullptr);
    edit->setText(QString::fromStdString(text));
}

void Fill(TAlertsDialog& dialog, int port, const std::string& caFile, const std::string& web) {
    Type(dialog, "edtMailServer", "localhost");
    dialog.findChild<QSpinBox*>("edtMailPort")->setValue(port);
    Type(dialog, "edtMailUser", "murno@example.test");
    Type(dialog, "edtMailPassword", cPassword);
    Type(dialog, "edtMailRecipient", "spravce@example.test");
    Type(dialog, "edtMailCaFile", caFile);
    Type(dialog, "edtWebAddress", web);
}

// Mail and web tests finish later, so callers poll this label with QTRY; the desktop test is read
// at once.
QString Result(TAlertsDialog& dialog) {
    return dialog.findChild<QLabel*>("lblAlertTest")->text();
}

}  // namespace

class TAlertsDialogTest : public QObject {
    Q_OBJECT

  private slots:
    // Each test button sends a test alert with what is typed, to the real peer behind it,
    // and the dialog says it was sent.
    void eachTestButtonReachesItsPeer() {
        TNotificationBus bus;
        // The address must be set before the dialog exists, so that its desktop notification
        // reaches this bus and is recorded in Shown.
        qputenv("DBUS_SESSION_BUS_ADDRESS", QByteArray::fromStdString(bus.Address()));
        const TTestCertificates certificates;
        TSmtpTestServer smtp({certificates.Trusted().CertFile, certificates.Trusted().KeyFile,
                              false, "murno@example.test", cPassword});
        THttpTestServer web;
        TTempDir root;
        // The dialog stores into root, which is where the test later looks for alerts.ini.
        TAlertsDialog dialog(nullptr, root.Path(), {"hlavni", "Hlavní web", root.Path()});
        dialog.show();
        Fill(dialog, smtp.Port(), certificates.CaFile(), web.Origin() + "/status/200");

        QTest::mouseClick(dialog.findChild<QPushButton*>("btnTestMail"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(Result(dialog), U(Texts::Alerts::TestSent), 60000);
        // Exactly one message arrived, and its subject is read by Subject(1), counting from one.
        QCOMPARE(smtp.Count(), 1);
        QCOMPARE(QString::fromStdString(smtp.Subject(1)), U(Texts::Alerts::TestTitle));

        QTest::mouseClick(dialog.findChild<QPushButton*>("btnTestWeb"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(Result(dialog), U(Texts::Alerts::TestSent), 60000);
        QVERIFY(web.Requests().find("GET /status/200 HTTP/1.1") != std::string::npos);

        QTest::mouseClick(dialog.findChild<QPushButton*>("btnTestDesktop"), Qt::LeftButton);
        QCOMPARE(Result(dialog), U(Texts::Alerts::TestSent));
        // A single shown notification proves the desktop test went to the test bus and ran only
        // once.
        QCOMPARE(bus.Shown().size(), size_t{1});
        QVERIFY(bus.Shown()[0].find(Texts::Alerts::TestTitle) != std::string::npos);

        // A failing peer is named in the dialog: the web address answers 500.
        Type(dialog, "edtWebAddress", web.Origin() + "/status/500");
        QTest::mouseClick(dialog.findChild<QPushButton*>("btnTestWeb"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(Result(dialog),
                                  U("Webovou adresu upozornění nelze zavolat: server odpověděl "
                                    "stavem 500"),
                                  60000);
        // Nothing was stored by testing.
        QVERIFY(!QFile::exists(QString::fromStdString(root / "alerts.ini")));
    }

    // OK stores the settings, the password enciphered, and they come back when the dialog
    // opens again; an address that cannot be called keeps the dialog open and stores nothing.
    void okStoresTheSettings() {
        TTempDir root;
        const TSite site{"hlavni", "Hlavní web", root.Path()};
        {
            TAlertsDialog dialog(nullptr, root.Path(), site);
            Fill(dialog, 2525, "/etc/murno-ca.pem", "ftp://monitor.example.test/x");
            // Index 1 of the security box has to come back as TMailSecurity::Tls, which is checked
            // after loading.
            dialog.findChild<QComboBox*>("cmbMailSecurity")->setCurrentIndex(1);
            dialog.accept();
            // An ftp address is refused. accept() leaves the result Rejected, writes no file, and
            // the same dialog stays usable for the next attempt.
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
            QVERIFY(!QFile::exists(QString::fromStdString(root / "alerts.ini")));
            Type(dialog, "edtWebAddress", "https://monitor.example.test/ping/abc");
            dialog.accept();
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        }
        // The password is missing from the raw bytes, yet LoadMail returns it, so it is stored
        // enciphered and deciphered on load.
        QVERIFY(ReadFileBytes(root / "alerts.ini").find(cPassword) == std::string::npos);
        const TMailSettings mail = TAlertSettings::LoadMail(root.Path());
        QCOMPARE(mail.Port, 2525);
        QVERIFY(mail.Security == TMailSecurity::Tls);
        QVERIFY(mail.Password == cPassword);
        QCOMPARE(QString::fromStdString(mail.CaFile), QString("/etc/murno-ca.pem"));
        // A new dialog on the same root must show the stored values in its fields.
        TAlertsDialog again(nullptr, root.Path(), site);
        QCOMPARE(again.findChild<QLineEdit*>("edtWebAddress")->text(),
                 QString("https://monitor.example.test/ping/abc"));
        QCOMPARE(again.findChild<QLineEdit*>("edtMailServer")->text(), QString("localhost"));
        QVERIFY(again.Mail().Password == cPassword);
    }
};

MURNO_GUI_TEST_MAIN(TAlertsDialogTest)
#include "TAlertsDialog_test.moc"
