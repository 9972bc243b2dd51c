// Fatal errors and the pre-exit registry.
//
// Errors are not returned up the call chain: an unrecoverable condition calls
// `fatal`, which runs the pre-exit functions (last registered first), shows
// the message captioned "Error!" and ends the process with exit code -1.
// Tests install a fatal handler instead; it receives the formatted message
// after the pre-exit functions ran and must not return (it throws).
#pragma once

#include <stdexcept>
#include <string>

namespace tarlo {

using preexit_function = void (*)();

// Registers f to run before the process ends; at most 32 (more is fatal).
void atpreexit(preexit_function f);
// Runs the registered functions, last registered first, and empties the registry.
void run_preexit();

[[noreturn]] void fatal(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Fatal with `out_of_memory_text` when `pointer` is null.
void check_alloc(const void* pointer);

// Text `check_alloc` shows; the start-up sequence chooses it.
extern const char* out_of_memory_text;

// How the message reaches the person: the platform installs its message box
// when it makes the window. Until then (and with none installed) the text
// goes to standard error only, as "Error! message".
using fatal_display_function = void (*)(const char* caption, const char* text);
void set_fatal_display(fatal_display_function display);

// A handler replaces the message box and process exit. It is called with the
// formatted message after the pre-exit functions ran and must not return.
using fatal_handler = void (*)(const char* message);
fatal_handler set_fatal_handler(fatal_handler handler);

// What `throw_fatal_error`, the handler tests and fuzz targets install, throws.
struct fatal_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};
[[noreturn]] void throw_fatal_error(const char* message);

}  // namespace tarlo
