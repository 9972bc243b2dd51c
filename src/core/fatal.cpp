/*
 * Ends the program on a fatal error. The pre-exit functions run first, newest first; then the
 * message is formatted and given to the installed handler, which has to leave by unwinding or
 * ending the process. Without a handler it goes to the display function, or to stderr if there is
 * none, and the process exits with -1.
 */
#include "core/fatal.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace tarlo {

const char* out_of_memory_text = "Not enough memory!";

namespace {

constexpr std::size_t max_preexit = 32;
std::array<preexit_function, max_preexit> preexit_functions{};
std::size_t preexit_count = 0;
fatal_handler current_fatal_handler = nullptr;
fatal_display_function current_fatal_display = nullptr;

}  // namespace

void atpreexit(preexit_function f)
{
    if (preexit_count == max_preexit)
        fatal("atpreexit() failed");
    preexit_functions[preexit_count++] = f;
}

void run_preexit()
{
    // A pre-exit function that itself calls fatal must not run the list again.
    while (preexit_count > 0) {
        // The count drops before the call, so a nested fatal continues with the functions still
        // left.
        preexit_function f = preexit_functions[--preexit_count];
        f();
    }
}

void set_fatal_display(fatal_display_function display) { current_fatal_display = display; }

// Returns the handler it replaces, null if there was none, so a caller can put it back.
fatal_handler set_fatal_handler(fatal_handler handler)
{
    fatal_handler previous = current_fatal_handler;
    current_fatal_handler = handler;
    return previous;
}

void fatal(const char* format, ...)
{
    run_preexit();

    char message[1024];
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 1023 characters and the terminator.
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);

    if (current_fatal_handler) {
        current_fatal_handler(message);
        std::abort();  // a handler must not return
    }
    if (current_fatal_display) {
        current_fatal_display("Error!", message);
    } else {
        std::fprintf(stderr, "Error! %s\n", message);
        std::fflush(stderr);
    }
    std::exit(-1);
}

void check_alloc(const void* pointer)
{
    if (pointer == nullptr) {
        // The text is used as the format, like every fatal message; it holds no '%'.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        fatal(out_of_memory_text);
#pragma GCC diagnostic pop
    }
}

// Throwing from the handler unwinds out of fatal, so the abort after the handler call is not
// reached.
void throw_fatal_error(const char* message)
{
    throw fatal_error(message);
}

}  // namespace tarlo
