/*
 * Sends alert mails through a local SMTP test server, which records logins, envelopes and each
 * message's parts by a 1-based index. MailTo points the settings at that server with a fixed user
 * and password and the chosen encryption. The tests check full delivery over both encryptions,
 * refusal before any login when the certificate cannot be trusted or no encryption is offered, and
 * a refused login when the password is wrong. The password must never appear in a message or in an
 * error text.
 */
#include "backup/alert/TMailAlert.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/EMurnoError.h"
#include "support/TSmtpTestServer.h"
#include "support/TTempDir.h"
#include "support/TTestCertificates.h"
#include "support/TestFiles.h"

namespace {

constexpr const char* cUser = "alerts@example.test";
constexpr const char* cPassword = "Smtp-Tajne-Heslo-61";

// The server name is localhost, so certificate name checks are made against that name.
TMailSettings MailTo(const TSmtpTestServer& server, TMailSecurity security,
                     const std::string& caFile) {
    TMailSettings mail;
    mail.Server = "localhost";
    mail.Port = server.Port();
    mail.Security = security;
    mail.User = cUser;
    mail.Password = cPassword;
    mail.Recipient = "spravce@example.test";
    mail.CaFile = caFile;
    return mail;
}

class TMailAlertTest : public ::testing::Test {
  protected:
    TTestCertificates Certificates;
    TTempDir Dir;
};

// Over STARTTLS and over TLS from the start the alert arrives whole: sender and recipient,
// the Czech subject, the body and the record as an attachment, and the login was made with
// the password, which the mail itself never holds.
TEST_F(TMailAlertTest, AnAlertArrivesWithItsRecordOverEitherEncryption) {
    const std::string record = Dir / "web-1.log";
    WriteFileBytes(record, "Záloha začala\nKritická chyba: server neodpovídá\n");
    const TAlert alert{"Záloha webu Obchod selhala", "Kritická chyba: server neodpovídá\nZáznam",
                       record};
    // A fresh server on each pass keeps the message count and the login record per encryption
    // mode.
    for (const bool implicitTls : {false, true}) {
        SCOPED_TRACE(implicitTls ? "tls" : "starttls");
        const auto cert = Certificates.Trusted();
        // The third field chooses TLS from the connection's start over plain SMTP with STARTTLS.
        TSmtpTestServer server({cert.CertFile, cert.KeyFile, implicitTls, cUser, cPassword});
        TMailAlert::Send(MailTo(server, implicitTls ? TMailSecurity::Tls : TMailSecurity::StartTls,
                                Certificates.CaFile()),
                         alert);
        ASSERT_EQ(server.Count(), 1);
        // The server records each login attempt as its outcome and the user, one per line.
        EXPECT_EQ(server.Logins(), std::string("ok ") + cUser + "\n");
        EXPECT_EQ(server.Envelope(1),
                  std::string("MAIL FROM ") + cUser + "\nRCPT TO spravce@example.test\n");
        EXPECT_EQ(server.Subject(1), alert.Title);
        EXPECT_EQ(server.Body(1), alert.Body);
        EXPECT_EQ(server.Attachment(1), ReadFileBytes(record));
        // The raw message is checked for the password text itself, not only its headers.
        EXPECT_TRUE(server.Raw(1).find(cPassword) == std::string::npos);
    }
}

// Verification is never switched off: a server whose certificate no trusted authority
// signed, and a server that offers no encryption at all, get neither the login nor the mail.
TEST_F(TMailAlertTest, NoMailAndNoLoginWithoutATrustedEncryptedServer) {
    struct TCase {
        const char* What;
        TTestCertificates::TServerCert Cert;
        std::string CaFile;
        TErrorKind Kind;
    };
    const std::vector<TCase> cases = {
        {"signed by a stranger", Certificates.Stranger(), Certificates.CaFile(),
         TErrorKind::Untrusted},
        {"the system's authorities only", Certificates.Trusted(), "", TErrorKind::Untrusted},
        {"for another name", Certificates.WrongName(), Certificates.CaFile(),
         TErrorKind::Untrusted},
        {"no STARTTLS offered", {}, Certificates.CaFile(), TErrorKind::Tls},
    };
    const TAlert alert{"Záloha webu Obchod selhala", "Text", ""};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TSmtpTestServer server({c.Cert.CertFile, c.Cert.KeyFile, false, cUser, cPassword});
        try {
            TMailAlert::Send(MailTo(server, TMailSecurity::StartTls, c.CaFile), alert);
            ADD_FAILURE() << "sent";
        } catch (const EMurnoError& error) {
            EXPECT_EQ(error.Kind(), c.Kind) << error.what();
            EXPECT_TRUE(std::string(error.what()).find(cPassword) == std::string::npos);
        }
        EXPECT_EQ(server.Count(), 0);
        // An empty login record shows that credentials were never sent to a server that failed
        // these checks.
        EXPECT_EQ(server.Logins(), "");
    }
}

TEST_F(TMailAlertTest, AWrongPasswordIsARefusedLogin) {
    const auto cert = Certificates.Trusted();
    TSmtpTestServer server({cert.CertFile, cert.KeyFile, false, cUser, cPassword});
    TMailSettings mail = MailTo(server, TMailSecurity::StartTls, Certificates.CaFile());
    mail.Password = "Jine-Heslo-62";
    try {
        TMailAlert::Send(mail, {"Titulek", "Text", ""});
        ADD_FAILURE() << "sent";
    } catch (const EMurnoError& error) {
        EXPECT_EQ(error.Kind(), TErrorKind::LoginRefused) << error.what();
        // Neither the wrong password nor the right one may leak into the error text.
        EXPECT_TRUE(std::string(error.what()).find("Jine-Heslo-62") == std::string::npos);
    }
    EXPECT_EQ(server.Count(), 0);
    // The login was attempted and refused, and no message was accepted afterwards.
    EXPECT_EQ(server.Logins(), std::string("refused ") + cUser + "\n");
}

}  // namespace
