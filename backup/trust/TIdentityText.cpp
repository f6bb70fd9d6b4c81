/*
 * Builds the words shown about a server identity. ServerName reuses the trust store's naming,
 * Describe writes one line per fact, and Refusal picks a message by trust state. EUntrustedServer
 * takes Refusal as its error text.
 */
#include "backup/trust/TIdentityText.h"

#include "backup/trust/TTrustStore.h"
#include "common/Texts.h"

namespace S = Texts::Security;

std::string TIdentityText::ServerName(const TServerIdentity& identity) {
    return TTrustStore::PinName(identity.Host, identity.Port);
}

std::string TIdentityText::Describe(const TServerIdentity& identity) {
    std::string text = S::ServerLabel + ServerName(identity) + "\n";
    // SFTP shows only the host-key type; every other protocol shows the certificate's fields.
    if (identity.Protocol == TFtpProtocol::Sftp) {
        text += S::KeyTypeLabel + identity.KeyType + "\n";
    } else {
        text += S::SubjectLabel + identity.Subject + "\n";
        text += S::IssuerLabel + identity.Issuer + "\n";
        if (identity.SelfSigned) {
            text += std::string(S::SelfSigned) + "\n";
        }
        text += S::ValidityLabel + identity.ValidFrom + S::ValidityTo + identity.ValidUntil + "\n";
    }
    text += S::FingerprintLabel + identity.Fingerprint + "\n";
    // Only a certificate read by TCertificateReader fills this, so the line is left out for SSH
    // keys.
    if (!identity.CertificateSha256.empty()) {
        text += S::CertificateSha256Label + identity.CertificateSha256 + "\n";
    }
    return text;
}

std::string TIdentityText::Refusal(const TServerIdentity& identity) {
    // Only a changed key also names the fingerprint trusted before; every other state gets the
    // plain untrusted message.
    if (identity.Trust == TTrustState::Changed) {
        return S::ChangedKey(ServerName(identity), identity.Fingerprint,
                             identity.TrustedFingerprint);
    }
    return S::UntrustedServer(ServerName(identity), identity.Fingerprint);
}
