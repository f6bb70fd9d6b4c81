/*
 * Turns one PEM certificate into a TServerIdentity that a person can compare before trusting the
 * server. OpenSSL parses the certificate, and the DER SubjectPublicKeyInfo of its key goes through
 * TFingerprint::Of. The subject, issuer, validity, self-signed flag and a SHA-256 of the whole
 * certificate are added beside it. Each helper returns an empty string when its part cannot be
 * read; only a missing certificate or key makes FromPem throw. The unique_ptr deleters free the
 * BIO and the X509 on every path, the throw included.
 */
#include "backup/trust/TCertificateReader.h"

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <cstdio>
#include <ctime>
#include <memory>

#include "backup/trust/TFingerprint.h"
#include "common/EMurnoError.h"
#include "common/Texts.h"

namespace {

struct TBioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct TX509Free {
    void operator()(X509* cert) const { X509_free(cert); }
};
using TBio = std::unique_ptr<BIO, TBioFree>;
using TX509 = std::unique_ptr<X509, TX509Free>;

std::string NameText(const X509_NAME* name) {
    TBio out(BIO_new(BIO_s_mem()));
    // Control characters stay escaped, so a hostile name cannot add lines to what a person
    // reads before trusting it; UTF-8 stays readable.
    X509_NAME_print_ex(out.get(), name, 0, XN_FLAG_ONELINE & ~ASN1_STRFLGS_ESC_MSB);
    char* data = nullptr;
    // The pointer refers to the BIO's own buffer, so the text is copied into a string before the
    // BIO is freed.
    const long size = BIO_get_mem_data(out.get(), &data);
    return size > 0 ? std::string(data, static_cast<size_t>(size)) : std::string();
}

std::string TimeText(const ASN1_TIME* time) {
    std::tm tm{};
    // A time that cannot be converted leaves its field empty instead of failing the whole read.
    if (ASN1_TIME_to_tm(time, &tm) != 1) {
        return {};
    }
    char text[32];
    // The text is 23 characters long, so it fits in 32 with its terminator.
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &tm);
    return text;
}

std::string PublicKeyInfo(X509* cert) {
    unsigned char* der = nullptr;
    // With a null pointer i2d allocates the buffer itself, so it is copied and then released with
    // OPENSSL_free.
    const int size = i2d_X509_PUBKEY(X509_get_X509_PUBKEY(cert), &der);
    if (size <= 0) {
        return {};
    }
    std::string bytes(reinterpret_cast<char*>(der), static_cast<size_t>(size));
    OPENSSL_free(der);
    return bytes;
}

// Upper-case hexadecimal pairs joined by ":", as OpenSSL's command line prints digests.
std::string CertificateSha256(X509* cert) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (X509_digest(cert, EVP_sha256(), digest, &size) != 1) {
        return {};
    }
    static constexpr char cHex[] = "0123456789ABCDEF";
    std::string text;
    // Example: byte 0xAB gives "AB", and a 32-byte digest gives 32 pairs joined by 31 colons, 95
    // characters in all.
    for (unsigned int i = 0; i < size; ++i) {
        text += i == 0 ? "" : ":";
        text += cHex[digest[i] >> 4];
        text += cHex[digest[i] & 0x0F];
    }
    return text;
}

}  // namespace

TServerIdentity TCertificateReader::FromPem(const std::string& pem) {
    TBio in(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    TX509 cert(PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr));
    // An empty key covers both text without a certificate and a key that cannot be encoded; both
    // end in the throw.
    const std::string key = cert ? PublicKeyInfo(cert.get()) : std::string();
    if (key.empty()) {
        throw EMurnoError(TErrorKind::Tls, Texts::Security::NoCertificate);
    }
    TServerIdentity identity;
    // Only TLS certificates come through here, so the protocol is always FTPS.
    identity.Protocol = TFtpProtocol::Ftps;
    identity.Fingerprint = TFingerprint::Of(key);
    identity.Subject = NameText(X509_get_subject_name(cert.get()));
    identity.Issuer = NameText(X509_get_issuer_name(cert.get()));
    identity.ValidFrom = TimeText(X509_get0_notBefore(cert.get()));
    identity.ValidUntil = TimeText(X509_get0_notAfter(cert.get()));
    // Its own signature verifies with its own key, not merely the same name as issuer.
    identity.SelfSigned = X509_self_signed(cert.get(), 1) == 1;
    identity.CertificateSha256 = CertificateSha256(cert.get());
    return identity;
}
