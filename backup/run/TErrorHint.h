#pragma once

#include <string>

#include "common/TErrorKind.h"

// Czech explanations for the kinds of failure a run logs ("Authentication failed.",
// "Couldn't connect to server", "Chyba: Connection refused", "Chyba: "), with a hint where to
// look. A kind whose text comes from a server or a library gets the general one where none
// of its own fits; a kind whose text is already our own Czech sentence gets none. The message
// itself always stays as it is: the explanation is added.
class TErrorHint {
  public:
    // The explanation for a kind of failure, or empty when its text needs none.
    static std::string For(TErrorKind kind);
    // As For, but with the caller's hint where the kind would get only the general one or
    // the one about a missing file or folder: the caller knows what was asked for.
    static std::string For(TErrorKind kind, const std::string& instead);
    // The message, then " — " and the explanation of its kind when there is one.
    static std::string Explained(const std::string& message, TErrorKind kind);

  private:
    static std::string Of(TErrorKind kind, const std::string& notFound, const std::string& general);
};
