#pragma once

#include <curl/curl.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "backup/base/TServerIdentity.h"
#include "backup/trust/TTrustStore.h"
#include "settings/TFtpProtocol.h"

// How the connections to one FTP server are protected and how the server proves who it
// is. Configure is the one place where a libcurl handle gets its transport options; the
// engine calls it for every handle it creates and keeps this object alive as long as the
// handle (libcurl calls back into it). One object may serve several handles, also on
// several threads.
//
// Trust, by protocol:
// - ftps: TLS is required on the control and every data connection. A server with a pinned
//   key (TTrustStore) must present exactly that key, whoever signed its certificate;
//   otherwise the certificate must chain to a trusted authority and name the host.
// - auto: as ftps, but a server that refuses AUTH TLS is used in clear text (Encrypted()
//   then stays false and the caller warns). A server that accepts AUTH TLS and fails the
//   identity check is refused, never retried in clear text; a server with a pin is
//   trusted to offer TLS, so for it a refusal of TLS fails too.
// - sftp: the host key must be in the known_hosts file of the trust store.
// - ftp: clear text, no identity.
class TSecureTransport {
  public:
    // caFile: a PEM file of authorities used instead of the system's (tests); "" for the
    // system's.
    TSecureTransport(TFtpProtocol protocol, std::string host, int port, TTrustStore store,
                     std::string caFile = {});
    ~TSecureTransport();
    TSecureTransport(const TSecureTransport&) = delete;
    TSecureTransport& operator=(const TSecureTransport&) = delete;

    TFtpProtocol Protocol() const { return FProtocol; }
    // "ftp://host:port" or "sftp://host:port" (IPv6 in brackets), without a trailing "/".
    std::string BaseUrl() const;

    // Sets the scheme allowed, TLS or SSH options and the trust checks on curl. Reads the
    // trust store now, so a trust stored meanwhile counts from the next handle on. With TLS
    // every handle keeps to the connections it opened itself (see ConfigureTls).
    void Configure(CURL* curl);

    // After a request on a configured handle failed with this libcurl code: throws
    // EUntrustedServer when the server's identity was the reason (with what the server
    // presented, read by Probe when the request could not keep it), EMurnoError when
    // ftps was refused by the server; otherwise returns and the caller reports the error.
    void CheckFailure(int curlCode) const;

    // True once a TLS handshake has started on a configured handle: after a successful
    // login with auto, false means the server refused TLS and everything goes in clear.
    bool Encrypted() const { return FEncrypted; }
    // What auto came to on the first connection (ftps or ftp); more connections to the
    // same server are configured with it. Other protocols return themselves.
    TFtpProtocol Negotiated() const;
    // The first login has succeeded: auto keeps to what it came to for every handle
    // configured from now on (TLS required, or clear text without asking for TLS again, so
    // that no refusal of AUTH stands in a later request's replies).
    void Settle() { FSettled = true; }

    // Connects without logging in and returns what the server presents, with its trust
    // state: the certificate (FTPS; also for auto) or the host key (SFTP). Nothing of the
    // login is sent. Throws EMurnoError when the server cannot be reached or presents
    // nothing (e.g. refuses TLS).
    TServerIdentity Probe() const;

  private:
    struct TKeyCheck {
        std::mutex Lock;
        std::string Host;
        int Port = 0;
        bool RejectAll = false;  // a probe never logs in
        bool Presented = false;
        TServerIdentity Key;
        std::vector<std::string> Revoked;  // blobs known_hosts marks "@revoked"
        bool KeyRevoked = false;           // the key presented is one of them
    };

    void ConfigureTls(CURL* curl);
    void ConfigureSsh(CURL* curl, TKeyCheck& check) const;
    // Refuses a revoked key outright: no trust question, as OpenSSH does.
    [[noreturn]] void ThrowRevoked(const TServerIdentity& key) const;
    TServerIdentity ProbeCertificate(CURL* curl, int code, const char* error) const;
    // libcurl offers the server only the key type known_hosts holds for it, so a server
    // whose key is now of another type breaks off the key exchange before showing any key.
    // Asked again without known_hosts it shows its key: a changed key, returned as such.
    // Nothing when known_hosts holds no key for the server or it shows none or the known one.
    std::optional<TServerIdentity> ProbeReplacedHostKey() const;

    static int OnHostKey(CURL* curl, const curl_khkey* knownKey, const curl_khkey* foundKey,
                         curl_khmatch match, void* check);
    static CURLcode OnTlsContext(CURL* curl, void* sslContext, void* self);
    // The certificate one TLS handshake of a configured handle was shown (PEM): kept when
    // it is not the pinned key's, to name the connection that showed another.
    void NotePresented(const std::string& pem);
    // Why a request was refused whose control connection shows the trusted key.
    // other: the certificate that connection showed, when it could be read.
    std::string OtherConnectionRefusal(const TServerIdentity& control,
                                       const std::optional<TServerIdentity>& other) const;
    friend struct TTlsPeerWatch;

    TFtpProtocol FProtocol;
    std::string FHost;
    int FPort;
    TTrustStore FStore;
    std::string FCaFile;
    std::atomic<bool> FEncrypted{false};
    std::atomic<bool> FSettled{false};
    std::atomic<int> FHandles{0};
    mutable TKeyCheck FKeyCheck;
    // libcurl's copy of the server's usable known_hosts keys, which libssh2 would stop
    // reading at the first line it cannot parse.
    std::string FCleanKnownHosts;
    mutable std::mutex FPresentedLock;
    std::string FPin;  // the pin the handles were configured with
    mutable std::optional<TServerIdentity> FOtherPresented;  // a certificate without the pinned key
};
