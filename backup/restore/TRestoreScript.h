#pragma once

#include <string>

#include "backup/base/TCancel.h"
#include "backup/http/THttpClient.h"
#include "backup/restore/TRestoreReply.h"

// How far the script has loaded a dump that lies in its dump folder.
struct TLoadProgress {
    long long Offset = 0;  // bytes of the dump whose statements have run
    long long Size = 0;
    bool Done = false;
};

// The restore requests of the site's dump script (POSTs, the password in the body): what the
// script can do, and loading an uploaded dump in steps. Every failure is an EMurnoError with
// a Czech text: kind ScriptFailed for a refusal (a script that does not know these requests
// gives Texts::Restore::cOlderScript), Transient for a step the host broke off, NotFound for
// a missing upload, Protocol for a reply it cannot use. A request that did not complete
// throws EHttpTransportError, a cancel ECancelled.
class TRestoreScript {
  public:
    TRestoreScript(std::string url, std::string password, THttpOptions options = {},
                   TCancelPtr cancel = nullptr);

    // The host's PHP time limit in seconds (0: none).
    long long MaxExecutionTime();
    // How far a dump is loaded (0 for one no step has touched).
    TLoadProgress Progress(const std::string& file);
    // Runs the dump's next statements for about budgetSeconds.
    TLoadProgress LoadStep(const std::string& file, double budgetSeconds);
    // Deletes the dump and the record of its progress.
    void Finish(const std::string& file);

  private:
    TRestoreReply Ask(const std::string& form);
    TLoadProgress ProgressOf(const TRestoreReply& reply) const;

    std::string FUrl;
    std::string FPassword;
    THttpOptions FOptions;
    TCancelPtr FCancel;
};
