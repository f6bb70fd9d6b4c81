/*
 * Tests how the main window handles an FTPS server whose certificate is either not pinned at all
 * or differs from the pinned one. TUntrustedSite starts a test FTP server that requires TLS and
 * presents the Stranger certificate, and writes the connection settings into a fresh profile. Open
 * then builds the window with scripted dialogs. Each test fills Dialogs->Answers before
 * RunAndWaitForDialogs clicks backup and waits. It then checks the recorded question and the pin
 * file that TTrustStore keeps under the profile's AppCfgDir.
 */
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <filesystem>
#include <memory>
#include <vector>

#include "TGuiProfile.h"
#include "TScriptedDialogs.h"
#include "app/fmain.h"
#include "backup/trust/TCertificateReader.h"
#include "backup/trust/TTrustStore.h"
#include "settings/SettingKeys.h"
#include "support/TFtpTestServer.h"
#include "support/TTestCertificates.h"
#include "support/TestFiles.h"

namespace {

// Converts UTF-8 text to QString so that Czech strings with diacritics can be matched with
// QString::startsWith and contains.
QString U(const std::string& text) {
    return QString::fromStdString(text);
}

// A window on a fresh profile whose FTPS server presents a certificate nobody vouches for.
struct TUntrustedSite {
    TTestCertificates Certs;
    TFtpTestServer Ftp;
    TGuiProfile Profile;
    std::shared_ptr<TScriptedDialogs> Dialogs = std::make_shared<TScriptedDialogs>();
    std::unique_ptr<TfrmMain> Window;

    TUntrustedSite() {
        Ftp.AddFile("www/index.html", "<p>web</p>");
        // With --tls-required no plain connection can succeed, and the Stranger certificate is in
        // no pin file on the fresh profile, so the first backup must hit the trust question.
        Ftp.Start({"--tls-cert", Certs.Stranger().CertFile, "--tls-key", Certs.Stranger().KeyFile,
                   "--tls-required"});
        Profile.Write(SettingKeys::FtpAddress, Ftp.Address());
        Profile.Write(SettingKeys::FtpUserName, TFtpTestServer::User);
        // The password is written in the form produced by Utils().ToFish, not as plain text.
        Profile.Write(SettingKeys::FtpPassword, Profile.Utils().ToFish(TFtpTestServer::Password));
        Profile.Write(SettingKeys::FtpProtocol, "ftps");
    }
    void Open() {
        Window = std::make_unique<TfrmMain>(Dialogs);
        Window->AttachUtils(Profile.Utils());
        Window->show();
        // A failing QVERIFY here returns only from Open, not from the calling test.
        QVERIFY(QTest::qWaitForWindowExposed(Window.get()));
    }
    std::string Fingerprint(const TTestCertificates::TServerCert& cert) const {
        return TCertificateReader::FromPem(ReadFileBytes(cert.CertFile)).Fingerprint;
    }
    std::string PinFile() const { return TTrustStore(Profile.Utils().AppCfgDir()).PinFile(); }
    std::string Pins() const {
        // "(none)" is the sentinel for no pin file, so tests can compare against it to assert that
        // nothing was stored.
        return std::filesystem::exists(PinFile()) ? ReadFileBytes(PinFile()) : "(none)";
    }
    // Runs one backup and waits for its end and for what the window asks after it.
    void RunAndWaitForDialogs(size_t dialogs) {
        Window->pnlBackupClick();
        // Both conditions are needed: Running may turn false before the dialog is recorded, and
        // the count uses >= because a later prompt may already have arrived. The timeout is 20
        // seconds.
        QVERIFY(QTest::qWaitFor(
            [&] { return !Window->Running() && Dialogs->Shown.size() >= dialogs; }, 20000));
    }
};

}  // namespace

class TfrmMainTrustTest : public QObject {
    Q_OBJECT

  private slots:
    // The identity of an unknown server is shown with the question; yes stores the pin and
    // offers the run again, which then succeeds; no stores nothing.
    void unknownServerIsShownAndTrustedOnlyOnYes_data() {
        QTest::addColumn<bool>("trust");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void unknownServerIsShownAndTrustedOnlyOnYes() {
        QFETCH(bool, trust);
        TUntrustedSite t;
        t.Open();
        // The first answer goes to the trust question and the second to the "run again?" offer
        // that follows a stored pin. In the "no" row the second answer is never consumed.
        t.Dialogs->Answers = {trust, true};
        t.RunAndWaitForDialogs(1);
        const auto& asked = t.Dialogs->Shown.at(0);
        QCOMPARE(asked.Kind, std::string("question"));
        QCOMPARE(asked.Caption, std::string("Důvěryhodnost serveru ..."));
        // The default is No, so confirming the dialog without choosing trusts nothing.
        QVERIFY(asked.Default == TDefaultAnswer::No);
        const QString text = U(asked.Text);
        const std::string fingerprint = t.Fingerprint(t.Certs.Stranger());
        QVERIFY2(text.startsWith(U("Server " + t.Ftp.Address() + " se prokazuje klíčem")),
                 qPrintable(text));
        const std::vector<std::string> parts = {
            "Certifikát pro: ", "Vydal: ", "Platnost: ", "Otisk klíče: " + fingerprint,
            "Důvěřovat tomuto serveru natrvalo? Příští zálohy pak přijmou právě tento klíč."};
        for (const std::string& part : parts) {
            QVERIFY2(text.contains(U(part)), qPrintable(text));
        }
        auto* log = t.Window->findChild<QPlainTextEdit*>(QStringLiteral("mLog"));
        auto* archive = t.Window->findChild<QLineEdit*>(QStringLiteral("edtArchivePath"));
        // After "no" there must be exactly one dialog and no pin file, and the archive path field
        // stays hidden because no backup completed.
        if (!trust) {
            QCOMPARE(t.Dialogs->Shown.size(), size_t(1));
            QCOMPARE(t.Pins(), std::string("(none)"));
            QVERIFY(!archive->isVisible());
            return;
        }
        // After "yes" the offered rerun must complete; the archive path field becoming visible is
        // the sign that it has.
        QVERIFY(QTest::qWaitFor([&] { return archive->isVisible(); }, 20000));
        QCOMPARE(t.Dialogs->Shown.size(), size_t(2));
        QCOMPARE(t.Dialogs->Shown[1].Text,
                 std::string("Důvěra k serveru byla uložena. Spustit zálohu znovu?"));
        QVERIFY(U(t.Pins()).contains(U(fingerprint)));
        QVERIFY2(log->toPlainText().contains(U("Záloha dat byla dokončena")),
                 qPrintable(log->toPlainText()));
    }

    // A key other than the pinned one: a strong warning naming the old and the new key, "Ne"
    // by default; only "Ano" replaces the pin (and offers the run again).
    void changedKeyIsTrustedOnlyAfterAWarning_data() {
        QTest::addColumn<bool>("trust");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }
    void changedKeyIsTrustedOnlyAfterAWarning() {
        QFETCH(bool, trust);
        TUntrustedSite t;
        TServerIdentity earlier =
            TCertificateReader::FromPem(ReadFileBytes(t.Certs.WrongName().CertFile));
        earlier.Host = "127.0.0.1";
        earlier.Port = t.Ftp.Port();
        TTrustStore(t.Profile.Utils().AppCfgDir()).Trust(earlier);
        // This snapshot of the pin file lets the "no" row prove the pin was left unchanged.
        const std::string pinned = t.Pins();
        const std::string presented = t.Fingerprint(t.Certs.Stranger());
        t.Open();
        t.Dialogs->Answers = {trust, true};
        t.RunAndWaitForDialogs(1);
        const auto& shown = t.Dialogs->Shown.at(0);
        QCOMPARE(shown.Kind, std::string("question"));
        QCOMPARE(shown.Caption, std::string("Varování ..."));
        QVERIFY(shown.Default == TDefaultAnswer::No);
        const QString text = U(shown.Text);
        QVERIFY2(text.startsWith(U("VAROVÁNÍ: Server " + t.Ftp.Address())), qPrintable(text));
        for (const std::string& part :
             {"nyní " + presented, "dříve " + earlier.Fingerprint, "Otisk klíče: " + presented,
              std::string("Důvěřovat přesto novému klíči?")}) {
            QVERIFY2(text.contains(U(part)), qPrintable(text));
        }
        auto* archive = t.Window->findChild<QLineEdit*>(QStringLiteral("edtArchivePath"));
        if (!trust) {
            // The "no" path has no visible event to wait for, so a short fixed wait gives any
            // stray second dialog time to appear.
            QTest::qWait(200);  // nothing further may come
            QCOMPARE(t.Dialogs->Shown.size(), size_t(1));
            QCOMPARE(t.Pins(), pinned);
            return;
        }
        QVERIFY(QTest::qWaitFor([&] { return archive->isVisible(); }, 20000));
        QCOMPARE(t.Dialogs->Shown.size(), size_t(2));
        QCOMPARE(t.Dialogs->Shown[1].Text,
                 std::string("Důvěra k serveru byla uložena. Spustit zálohu znovu?"));
        QVERIFY(U(t.Pins()).contains(U(presented)));
        // Trusting the new key replaces the pin: the old fingerprint must be gone, not kept
        // alongside the new one.
        QVERIFY(!U(t.Pins()).contains(U(earlier.Fingerprint)));
    }
};

MURNO_GUI_TEST_MAIN(TfrmMainTrustTest)
#include "fmain_trust_test.moc"
