#pragma once

#include <string>

#include "common/EMurnoError.h"

// The text of the EMurnoError the call throws, or "" when it returns normally.
template <class F>
std::string ErrorOf(F call) {
    try {
        call();
    } catch (const EMurnoError& e) {
        return e.what();
    }
    return {};
}
