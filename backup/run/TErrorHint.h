#pragma once

#include <string>

#include "common/TErrorKind.h"

// Czech explanations for the kinds of failure a run logs ("Authentication failed.",
// "Couldn't connect to server", "Chyba: Connection refused", "Chyba: "), with a hint where to
// look; any other text in English gets a general one. The message itself always stays as it
// is: the explanation is added.
class TErrorHint {
  public:
    // The explanation for a kind of failure, or empty when it needs none of its own.
    static std::string For(TErrorKind kind);
    // The message, then " — " and the explanation of its kind when there is one; a message in
    // English whose kind has none gets the general one.
    static std::string Explained(const std::string& message, TErrorKind kind);
};
