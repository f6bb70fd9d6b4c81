#pragma once

#include <stdexcept>
#include <string>

// Every failure of the program travels as this exception; its text is what the user sees.
class EMurnoError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};
