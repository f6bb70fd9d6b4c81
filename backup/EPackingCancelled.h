#pragma once

#include "common/EMurnoError.h"
#include "common/Texts.h"

// Packing stopped because the run was cancelled; the caller tells it apart from a failure.
class EPackingCancelled : public EMurnoError {
  public:
    EPackingCancelled() : EMurnoError(Texts::Packing::cCancelled) {}
};
