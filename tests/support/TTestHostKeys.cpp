/*
 * Generates three throwaway host keys with ssh-keygen into a temporary folder when constructed,
 * and throws if any generation fails. Fingerprint runs ssh-keygen -lf on a key and reads its
 * fingerprint back.
 */
#include "TTestHostKeys.h"

#include <sstream>
#include <stdexcept>

#include "TCommand.h"

TTestHostKeys::TTestHostKeys() {
    for (const std::string name : {"first", "second", "ecdsa"}) {
        const std::string type = name == "ecdsa" ? "ecdsa" : "ed25519";
        const TCommand made =
            TCommand::Run("ssh-keygen -q -t " + type + " -N '' -C murno-test -f " +
                          TCommand::Quote(PrivateKey(name)));
        if (made.ExitCode != 0) {
            throw std::runtime_error("ssh-keygen failed: " + made.Output);
        }
    }
}

std::string TTestHostKeys::Fingerprint(const std::string& name) const {
    // "256 SHA256:... comment (ED25519)"
    const TCommand listed = TCommand::Run("ssh-keygen -lf " + TCommand::Quote(PrivateKey(name)));
    std::istringstream fields(listed.Output);
    std::string bits;
    std::string fingerprint;
    // The first field is the key size in bits and the second is the fingerprint, so a failed run
    // or unexpected output fails the SHA256: prefix check below.
    fields >> bits >> fingerprint;
    if (listed.ExitCode != 0 || fingerprint.rfind("SHA256:", 0) != 0) {
        throw std::runtime_error("ssh-keygen -lf failed: " + listed.Output);
    }
    return fingerprint;
}
