#pragma once

#include <optional>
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

// The kind of the EMurnoError the call throws, or nothing when it returns normally.
template <class F>
std::optional<TErrorKind> KindOf(F call) {
    try {
        call();
    } catch (const EMurnoError& e) {
        return e.Kind();
    }
    return std::nullopt;
}
