#pragma once

#include "backup/TDumpRequest.h"

// Knobs of one backup run that the program leaves at their defaults; tests shorten the
// waits and trust their own certificate authority.
struct TWorkerOptions {
    THttpOptions Http;
};
