#pragma once

#include <string>
#include <utility>
#include <vector>

#include "common/EMurnoError.h"

// The dump request failed: the script could not be reached, answered with an error, or named
// no dump. Besides the failure's text it carries the lines the run shows for it (what the
// script answered, "Záloha databáze se nepovedla!", the explanation), already masked.
class EDumpFailed : public EMurnoError {
  public:
    EDumpFailed(TErrorKind kind, const std::string& text, std::vector<std::string> lines)
        : EMurnoError(kind, text), FLines(std::move(lines)) {}

    const std::vector<std::string>& Lines() const { return FLines; }

    // The request may have reached the script, which may have written a dump that no reply
    // named: the answer did not come in time, broke off or could not be read.
    bool MayHaveLeftDump() const;

  private:
    std::vector<std::string> FLines;
};
