#include "backup/trust/TSecureTransport.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "backup/base/TCurlErrorKind.h"
#include "backup/base/TCurlHandle.h"
#include "backup/trust/EUntrustedServer.h"
#include "backup/trust/TCertificateReader.h"
#include "backup/trust/TFingerprint.h"
#include "backup/trust/TSshHostKey.h"
#include "common/EMurnoError.h"
#include "common/TAtomicFile.h"
#include "common/Texts.h"
#include "settings/TBase64.h"

namespace {

constexpr long cProbeSeconds = 30;
// A digest no key has: a probe stops right after the TLS handshake, before any login
// command, and libcurl has gathered the certificate by then.
constexpr const char* cNoKeyMatches = "sha256//AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=";

// A key from libcurl: raw bytes, or Base64 ending in a zero byte when len is 0.
std::string KeyBytes(const curl_khkey& key) {
    if (key.len > 0) {
        return std::string(key.key, key.len);
    }
    return TBase64::DecodeLenient(key.key);
}

std::string CertificatePem(CURL* curl) {
    curl_certinfo* info = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CERTINFO, &info) != CURLE_OK || !info ||
        info->num_of_certs < 1) {
        return {};
    }
    constexpr const char* cField = "Cert:";
    for (curl_slist* item = info->certinfo[0]; item; item = item->next) {
        const std::string text = item->data;
        if (text.rfind(cField, 0) == 0) {
            return text.substr(std::char_traits<char>::length(cField));
        }
    }
    return {};
}

// Any host key the server shows is refused: the probe never logs in.
int KeepHostKey(void* blob, int, const char* key, size_t length) {
    static_cast<std::string*>(blob)->assign(key, length);
    return CURLKHMATCH_MISMATCH;
}

// A handle that connects as far as the server's identity and no further.
void SetUpProbe(CURL* curl, const std::string& url, TFtpProtocol protocol, char* error) {
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, TFtpProtocolName::UrlScheme(protocol));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, cProbeSeconds);
    curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, cProbeSeconds);
}

}  // namespace

// Sees the certificate of every TLS handshake of a configured handle, the data connections'
// too, which libcurl checks against the pin without saying which connection failed.
struct TTlsPeerWatch {
    static int Index() {
        static const int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
        return index;
    }

    static void Watch(SSL_CTX* context, TSecureTransport* transport) {
        SSL_CTX_set_ex_data(context, Index(), transport);
        // Only watches: the verdict stays OpenSSL's and libcurl's.
        SSL_CTX_set_verify(context, SSL_CTX_get_verify_mode(context), &OnVerify);
    }

    static int OnVerify(int verified, X509_STORE_CTX* store) {
        if (X509_STORE_CTX_get_error_depth(store) != 0) {
            return verified;
        }
        const auto* ssl = static_cast<const SSL*>(
            X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
        auto* transport =
            ssl ? static_cast<TSecureTransport*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), Index()))
                : nullptr;
        X509* cert = X509_STORE_CTX_get_current_cert(store);
        if (!transport || !cert) {
            return verified;
        }
        const std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), &BIO_free);
        char* data = nullptr;
        if (out && PEM_write_bio_X509(out.get(), cert) == 1) {
            const long size = BIO_get_mem_data(out.get(), &data);
            if (size > 0) {
                transport->NotePresented(std::string(data, static_cast<size_t>(size)));
            }
        }
        return verified;
    }
};

TSecureTransport::TSecureTransport(TFtpProtocol protocol, std::string host, int port,
                                   TTrustStore store, std::string caFile)
    : FProtocol(protocol),
      FHost(std::move(host)),
      FPort(port),
      FStore(std::move(store)),
      FCaFile(std::move(caFile)) {
    FKeyCheck.Host = FHost;
    FKeyCheck.Port = FPort;
    if (FProtocol == TFtpProtocol::Sftp) {
        std::string path = (std::filesystem::temp_directory_path() / "murno-known-hosts-XXXXXX");
        const int fd = ::mkstemp(path.data());
        if (fd >= 0) {
            ::close(fd);
            FCleanKnownHosts = path;
        }
    }
}

TSecureTransport::~TSecureTransport() {
    if (!FCleanKnownHosts.empty()) {
        ::unlink(FCleanKnownHosts.c_str());
    }
}

std::string TSecureTransport::BaseUrl() const {
    const bool ipv6 = FHost.find(':') != std::string::npos;
    return std::string(TFtpProtocolName::UrlScheme(FProtocol)) + "://" +
           (ipv6 ? "[" + FHost + "]" : FHost) + ":" + std::to_string(FPort);
}

void TSecureTransport::Configure(CURL* curl) {
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, TFtpProtocolName::UrlScheme(FProtocol));
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    switch (FProtocol) {
        case TFtpProtocol::Ftp:
            curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_NONE));
            return;
        case TFtpProtocol::Auto:
        case TFtpProtocol::Ftps:
            ConfigureTls(curl);
            return;
        case TFtpProtocol::Sftp:
            ConfigureSsh(curl, FKeyCheck);
            return;
    }
}

void TSecureTransport::ConfigureTls(CURL* curl) {
    const std::string pin = FStore.PinOf(FHost, FPort);
    {
        const std::lock_guard<std::mutex> lock(FPresentedLock);
        FPin = pin;
    }
    // Once auto has come to TLS, a further connection in clear text would be a downgrade.
    const bool required = FProtocol == TFtpProtocol::Ftps || !pin.empty() || FEncrypted;
    const bool clear = !required && FSettled;
    curl_easy_setopt(curl, CURLOPT_USE_SSL,
                     static_cast<long>(required ? CURLUSESSL_ALL
                                       : clear  ? CURLUSESSL_NONE
                                                : CURLUSESSL_TRY));
    curl_easy_setopt(curl, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
    // Servers such as vsftpd with require_ssl_reuse refuse a data connection that does not
    // resume the control connection's TLS session.
    curl_easy_setopt(curl, CURLOPT_SSL_SESSIONID_CACHE, 1L);
    // libcurl resumes the TLS session it cached for this handle, per host and port. A handle
    // that took over a control connection another handle opened would offer its own session
    // on the data connection, which such servers refuse (each control connection is a
    // process of its own there). A per-handle account keeps every handle on the connections
    // it opened: libcurl reuses an FTP connection only for the same account, and sends the
    // account (ACCT) only to a server that asks for one after the password.
    const std::string account = "murno-" + std::to_string(++FHandles);
    curl_easy_setopt(curl, CURLOPT_FTP_ACCOUNT, account.c_str());
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_FUNCTION, &TSecureTransport::OnTlsContext);
    curl_easy_setopt(curl, CURLOPT_SSL_CTX_DATA, this);
    if (!FCaFile.empty()) {
        curl_easy_setopt(curl, CURLOPT_CAINFO, FCaFile.c_str());
    }
    if (pin.empty()) {
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(curl, CURLOPT_PINNEDPUBLICKEY, nullptr);
        return;
    }
    // The user trusted exactly this key: who signed the certificate and which name it
    // carries no longer matter, the key alone must match. The TLS handshake still proves
    // that the server holds the key's private half.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(curl, CURLOPT_PINNEDPUBLICKEY, TFingerprint::PinnedKeyOption(pin).c_str());
}

void TSecureTransport::ConfigureSsh(CURL* curl, TKeyCheck& check) const {
    // Hostings ask for the password either way; libcurl answers both with it.
    curl_easy_setopt(curl, CURLOPT_SSH_AUTH_TYPES,
                     static_cast<long>(CURLSSH_AUTH_PASSWORD | CURLSSH_AUTH_KEYBOARD));
    std::string usable;
    std::vector<std::string> revoked;
    for (const TKnownHosts::TKey& key : FStore.KnownKeysOf(FHost, FPort)) {
        if (key.Revoked) {
            revoked.push_back(key.Blob);
        } else {
            usable +=
                TSshHostKey::KnownHostsLine(FHost, FPort, TSshHostKey::FromBlob(key.Blob)) + "\n";
        }
    }
    {
        const std::lock_guard<std::mutex> lock(check.Lock);
        check.Revoked = std::move(revoked);
    }
    // Only this server's readable keys: libcurl also offers the server the type of the first
    // one, so a server that has a stored key among several types shows that one.
    const bool clean = !FCleanKnownHosts.empty() &&
                       TAtomicFile::Replace(FCleanKnownHosts, usable, S_IRUSR | S_IWUSR);
    curl_easy_setopt(curl, CURLOPT_SSH_KNOWNHOSTS,
                     clean ? FCleanKnownHosts.c_str() : FStore.KnownHostsFile().c_str());
    curl_easy_setopt(curl, CURLOPT_SSH_KEYFUNCTION, &TSecureTransport::OnHostKey);
    curl_easy_setopt(curl, CURLOPT_SSH_KEYDATA, &check);
}

int TSecureTransport::OnHostKey(CURL*, const curl_khkey* knownKey, const curl_khkey* foundKey,
                                curl_khmatch match, void* data) {
    auto& check = *static_cast<TKeyCheck*>(data);
    try {
        TServerIdentity key = TSshHostKey::FromBlob(KeyBytes(*foundKey));
        key.Host = check.Host;
        key.Port = check.Port;
        switch (match) {
            case CURLKHMATCH_OK:
                key.Trust = TTrustState::Known;
                break;
            case CURLKHMATCH_MISMATCH:
                key.Trust = TTrustState::Changed;
                key.TrustedFingerprint = knownKey ? TFingerprint::Of(KeyBytes(*knownKey)) : "";
                break;
            case CURLKHMATCH_MISSING:
            case CURLKHMATCH_LAST:
                key.Trust = TTrustState::Unknown;
                break;
        }
        const std::lock_guard<std::mutex> lock(check.Lock);
        check.KeyRevoked = std::find(check.Revoked.begin(), check.Revoked.end(), key.KeyBlob) !=
                           check.Revoked.end();
        const bool accept =
            key.Trust == TTrustState::Known && !check.RejectAll && !check.KeyRevoked;
        check.Key = std::move(key);
        check.Presented = true;
        return accept ? CURLKHSTAT_FINE : CURLKHSTAT_REJECT;
    } catch (...) {
        return CURLKHSTAT_REJECT;
    }
}

CURLcode TSecureTransport::OnTlsContext(CURL*, void* sslContext, void* self) {
    auto* transport = static_cast<TSecureTransport*>(self);
    transport->FEncrypted = true;
    TTlsPeerWatch::Watch(static_cast<SSL_CTX*>(sslContext), transport);
    return CURLE_OK;
}

void TSecureTransport::NotePresented(const std::string& pem) {
    try {
        TServerIdentity shown = TCertificateReader::FromPem(pem);
        const std::lock_guard<std::mutex> lock(FPresentedLock);
        if (!FPin.empty() && shown.Fingerprint != FPin) {
            shown.Host = FHost;
            shown.Port = FPort;
            shown.Trust = TTrustState::Changed;
            shown.TrustedFingerprint = FPin;
            FOtherPresented = std::move(shown);
        }
    } catch (const std::exception&) {
        // Unreadable: the refusal then names no key, libcurl's check is unchanged.
    }
}

std::string TSecureTransport::OtherConnectionRefusal(
    const TServerIdentity& control, const std::optional<TServerIdentity>& other) const {
    namespace S = Texts::Security;
    const std::string server = TTrustStore::PinName(FHost, FPort);
    if (!other) {
        return S::DataCertificateDiffers(server, control.Fingerprint, "", "", "");
    }
    return S::DataCertificateDiffers(server, control.Fingerprint, other->Fingerprint,
                                     other->Subject, other->CertificateSha256);
}

TFtpProtocol TSecureTransport::Negotiated() const {
    if (FProtocol != TFtpProtocol::Auto) {
        return FProtocol;
    }
    return FEncrypted ? TFtpProtocol::Ftps : TFtpProtocol::Ftp;
}

void TSecureTransport::CheckFailure(int curlCode) const {
    const auto code = static_cast<CURLcode>(curlCode);
    if (code == CURLE_OK || FProtocol == TFtpProtocol::Ftp) {
        return;
    }
    if (FProtocol == TFtpProtocol::Sftp) {
        {
            const std::lock_guard<std::mutex> lock(FKeyCheck.Lock);
            if (FKeyCheck.Presented) {
                if (FKeyCheck.KeyRevoked) {
                    ThrowRevoked(FKeyCheck.Key);
                }
                if (FKeyCheck.Key.Trust != TTrustState::Known) {
                    throw EUntrustedServer(FKeyCheck.Key);
                }
                return;
            }
        }
        // A handshake that failed before any key was shown (libcurl reports it so) may be a
        // server whose key is now of another type.
        if (code == CURLE_FAILED_INIT || code == CURLE_SSH) {
            if (const auto replaced = ProbeReplacedHostKey()) {
                throw EUntrustedServer(*replaced);
            }
        }
        return;
    }
    if (code == CURLE_USE_SSL_FAILED) {
        throw EMurnoError(TErrorKind::Tls, Texts::Security::TlsRefused);
    }
    // libcurl may report a data connection's failed pin as something else (it falls back
    // from EPSV to PASV and then misreads a reply): a key seen without the pin tells.
    std::optional<TServerIdentity> other;
    {
        const std::lock_guard<std::mutex> lock(FPresentedLock);
        other.swap(FOtherPresented);
    }
    if (other || code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_PINNEDPUBKEYNOTMATCH) {
        TServerIdentity control = Probe();
        if (control.Trust == TTrustState::Known) {
            // The control connection shows the trusted key, so another connection (a data
            // connection) showed a different one: trusting the server again would change
            // nothing, so nothing offers to.
            throw EMurnoError(TErrorKind::Untrusted, OtherConnectionRefusal(control, other));
        }
        throw EUntrustedServer(std::move(control));
    }
}

TServerIdentity TSecureTransport::Probe() const {
    const TCurlHandle::TEasy handle = TCurlHandle::NewEasy();
    CURL* curl = handle.get();
    char error[CURL_ERROR_SIZE] = "";
    SetUpProbe(curl, BaseUrl() + "/", FProtocol, error);

    if (FProtocol == TFtpProtocol::Sftp) {
        TKeyCheck check;
        check.Host = FHost;
        check.Port = FPort;
        check.RejectAll = true;
        ConfigureSsh(curl, check);
        const CURLcode code = curl_easy_perform(curl);
        if (!check.Presented) {
            if (const auto replaced = ProbeReplacedHostKey()) {
                return *replaced;
            }
            throw EMurnoError(TCurlErrorKind::Of(code),
                              error[0] ? error : curl_easy_strerror(code));
        }
        if (check.KeyRevoked) {
            ThrowRevoked(check.Key);
        }
        return check.Key;
    }

    curl_easy_setopt(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(curl, CURLOPT_FTPSSLAUTH, static_cast<long>(CURLFTPAUTH_TLS));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 0L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(curl, CURLOPT_CERTINFO, 1L);
    curl_easy_setopt(curl, CURLOPT_PINNEDPUBLICKEY, cNoKeyMatches);
    const CURLcode code = curl_easy_perform(curl);
    return ProbeCertificate(curl, code, error);
}

std::optional<TServerIdentity> TSecureTransport::ProbeReplacedHostKey() const {
    const std::string known = FStore.KnownKeyOf(FHost, FPort);
    if (known.empty()) {
        return std::nullopt;
    }
    const TCurlHandle::TEasy handle = TCurlHandle::NewEasy();
    CURL* curl = handle.get();
    char error[CURL_ERROR_SIZE] = "";
    SetUpProbe(curl, BaseUrl() + "/", FProtocol, error);
    // Without known_hosts libcurl lets the server show the key it prefers.
    std::string blob;
    curl_easy_setopt(curl, CURLOPT_SSH_HOSTKEYFUNCTION, &KeepHostKey);
    curl_easy_setopt(curl, CURLOPT_SSH_HOSTKEYDATA, &blob);
    curl_easy_perform(curl);
    TServerIdentity key;
    try {
        key = TSshHostKey::FromBlob(blob);
    } catch (const EMurnoError&) {
        return std::nullopt;  // nothing readable shown: the first failure stands
    }
    for (const TKnownHosts::TKey& stored : FStore.KnownKeysOf(FHost, FPort)) {
        if (stored.Revoked && stored.Blob == key.KeyBlob) {
            key.Host = FHost;
            key.Port = FPort;
            ThrowRevoked(key);
        }
    }
    if (key.Fingerprint == TFingerprint::Of(known)) {
        return std::nullopt;  // the known key after all: something else went wrong
    }
    key.Host = FHost;
    key.Port = FPort;
    key.Trust = TTrustState::Changed;
    key.TrustedFingerprint = TFingerprint::Of(known);
    return key;
}

void TSecureTransport::ThrowRevoked(const TServerIdentity& key) const {
    throw EMurnoError(
        TErrorKind::Untrusted,
        Texts::Security::RevokedHostKey(TTrustStore::PinName(FHost, FPort), key.Fingerprint));
}

TServerIdentity TSecureTransport::ProbeCertificate(CURL* curl, int code, const char* error) const {
    const std::string pem = CertificatePem(curl);
    if (pem.empty()) {
        if (code == CURLE_USE_SSL_FAILED) {
            throw EMurnoError(TErrorKind::Tls, Texts::Security::TlsRefused);
        }
        const auto curlCode = static_cast<CURLcode>(code);
        throw EMurnoError(TCurlErrorKind::Of(curlCode),
                          error[0] ? error : curl_easy_strerror(curlCode));
    }
    TServerIdentity identity = TCertificateReader::FromPem(pem);
    identity.Host = FHost;
    identity.Port = FPort;
    identity.Trust = FStore.PinState(FHost, FPort, identity.Fingerprint);
    if (identity.Trust == TTrustState::Changed) {
        identity.TrustedFingerprint = FStore.PinOf(FHost, FPort);
    }
    return identity;
}
