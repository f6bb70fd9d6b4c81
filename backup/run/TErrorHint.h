#pragma once

#include <string>

#include "common/TErrorKind.h"

// Czech explanations for the kinds of failure a run logs ("Authentication failed.",
// "Couldn't connect to server", "Chyba 10061 Connection refused", "Chyba 0 "), with a hint
// where to look. The message itself always stays as it is: the explanation is added.
class TErrorHint {
  public:
    // The explanation for a kind of failure, or empty when it needs none.
    static std::string For(TErrorKind kind);
    // The message, then " — " and the explanation of its kind when there is one.
    static std::string Explained(const std::string& message, TErrorKind kind);
};
