/*
 * Generates P-256 keys and certificates valid for 2 days in a TTempDir, using the openssl command
 * through std::system. It makes two authorities, three server certificates signed by them and one
 * self-signed certificate. Server maps a name to "<name>.pem" and "<name>.key". Any failing
 * command throws, so the object is never left half-built.
 */
#include "TTestCertificates.h"

#include <cstdlib>
#include <stdexcept>

#include "TestFiles.h"

namespace {

void Run(const std::string& command) {
    // Output is discarded, and a non-zero status throws with the command text.
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
        throw std::runtime_error("openssl failed: " + command);
    }
}

// -nodes writes the key unencrypted, so servers load it without a passphrase.
const std::string cNewKey = "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes ";

}  // namespace

TTestCertificates::TTestCertificates() {
    // Authorities are made first, because MakeServer signs with "<authority>.pem" and
    // "<authority>.key".
    MakeAuthority("ca");
    MakeAuthority("strangerca");
    MakeServer("trusted", "ca", "DNS:localhost,IP:127.0.0.1");
    MakeServer("wrongname", "ca", "DNS:elsewhere.test");
    MakeServer("stranger", "strangerca", "DNS:localhost,IP:127.0.0.1");
    Run(cNewKey +
        "-x509 -days 2 -subj '/CN=selfsigned' -addext "
        "subjectAltName=DNS:localhost,IP:127.0.0.1 -keyout " +
        FDir / "selfsigned.key" + " -out " + FDir / "selfsigned.pem");
}

TTestCertificates::TServerCert TTestCertificates::Server(const std::string& name) const {
    return {FDir / (name + ".pem"), FDir / (name + ".key")};
}

void TTestCertificates::MakeAuthority(const std::string& name) {
    Run(cNewKey + "-x509 -days 2 -subj '/CN=Murno test " + name + "' -keyout " +
        FDir / (name + ".key") + " -out " + FDir / (name + ".pem"));
}

void TTestCertificates::MakeServer(const std::string& name, const std::string& authority,
                                   const std::string& altNames) {
    const std::string base = FDir / name;
    // The extension file sets the alternative names used in the name check and marks the
    // certificate as not an authority and for server use only.
    WriteFileBytes(base + ".ext", "subjectAltName=" + altNames +
                                      "\nbasicConstraints=CA:FALSE\n"
                                      "extendedKeyUsage=serverAuth\n");
    Run(cNewKey + "-subj '/CN=" + name + "' -keyout " + base + ".key -out " + base + ".csr");
    // The request is signed with the authority's certificate and key, and the extensions from the
    // .ext file are added.
    Run("openssl x509 -req -days 2 -in " + base + ".csr -CA " + FDir / (authority + ".pem") +
        " -CAkey " + FDir / (authority + ".key") + " -set_serial 1 -extfile " + base +
        ".ext -out " + base + ".pem");
}
