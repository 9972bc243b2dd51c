// Turns a fatal error into a checkable outcome inside a test process.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "core/fatal.h"

namespace tarlo::testing {

// Runs fn with a fatal handler installed; returns the fatal message if fn
// called fatal, nothing if it returned normally.
template <class F>
std::optional<std::string> catch_fatal(F&& fn)
{
    fatal_handler previous = set_fatal_handler(&throw_fatal_error);
    try {
        std::forward<F>(fn)();
    } catch (const fatal_error& e) {
        set_fatal_handler(previous);
        return std::string(e.what());
    }
    set_fatal_handler(previous);
    return std::nullopt;
}

}  // namespace tarlo::testing
