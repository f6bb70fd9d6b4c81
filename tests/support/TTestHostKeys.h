#pragma once

#include <string>

#include "TTempDir.h"

// Throwaway SSH host keys made with ssh-keygen: "first" and "second" (for a server whose
// key changed), each an Ed25519 key, and "ecdsa" (a key of another type).
class TTestHostKeys {
  public:
    TTestHostKeys();

    std::string PrivateKey(const std::string& name) const { return FDir / name; }
    // What "ssh-keygen -lf" prints as the key's fingerprint ("SHA256:...").
    std::string Fingerprint(const std::string& name) const;

  private:
    TTempDir FDir;
};
