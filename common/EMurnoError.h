#pragma once

#include <stdexcept>
#include <string>

#include "common/TErrorKind.h"

// Every failure of the program travels as this exception: its text is what the user sees,
// its kind what the program decides by.
class EMurnoError : public std::runtime_error {
  public:
    EMurnoError(TErrorKind kind, const std::string& text) : std::runtime_error(text), FKind(kind) {}

    TErrorKind Kind() const { return FKind; }

  private:
    TErrorKind FKind;
};
