#pragma once

#include "backup/trust/TIdentityText.h"
#include "backup/base/TServerIdentity.h"
#include "common/EMurnoError.h"

// A connection refused because the server's identity is not trusted (yet, or any more).
// It carries what the server presented, so that the window or the command line can show
// it and ask whether to trust it.
class EUntrustedServer : public EMurnoError {
  public:
    explicit EUntrustedServer(TServerIdentity identity)
        : EMurnoError(TErrorKind::Untrusted, TIdentityText::Refusal(identity)), FIdentity(std::move(identity)) {}

    const TServerIdentity& Identity() const { return FIdentity; }

  private:
    TServerIdentity FIdentity;
};
