#pragma once

#include "common/TErrorKind.h"

// The kind of a failed local file operation, from the system's error number.
class TErrnoKind {
  public:
    static TErrorKind Of(int error);
};
