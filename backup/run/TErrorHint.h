#pragma once

#include <string>

// Czech explanations for the raw transport texts a run logs ("Authentication failed.",
// "Couldn't connect to server", "Chyba: Connection refused"), with a hint where to look; any
// other text in English gets a general one. The message itself always stays as it is: the
// explanation is added.
class TErrorHint {
  public:
    // The explanation for a message, or empty when the message needs none.
    static std::string For(const std::string& message);
    // The message, then " — " and its explanation when it has one.
    static std::string Explained(const std::string& message);
};
