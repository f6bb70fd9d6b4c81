#pragma once

#include "common/EMurnoError.h"

// Thrown by a stage that saw a cancel request; the worker logs it as an interruption, not as
// a failure of the host.
class ECancelled : public EMurnoError {
  public:
    explicit ECancelled(const std::string& text) : EMurnoError(TErrorKind::Cancelled, text) {}
};
