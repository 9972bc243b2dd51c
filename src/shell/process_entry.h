// Process entry: command-line words, the window, the show's main, exit.
//
// `program_main.cpp` calls `process_entry(argc, argv, show_main)`: the
// arguments after the program name are joined with single blanks into the
// command line, which is split into words at blanks (space only, runs count
// as one, no quoting; a tab is part of a word). Then the hidden window is
// created (exit code 1 at once, no message, if that fails), `show_main` runs
// with the words, the pre-exit functions run and the process ends with
// `show_main`'s result.
#pragma once

#include <string>
#include <vector>

#include "platform/window.h"

namespace tarlo {

using show_main_function = int (*)(int argument_count, char** argument_words);

// The words of the command line, valid from process entry until exit.
extern int argument_count;
extern char** argument_words;

// Joins the arguments after the program name with single blanks.
std::string join_arguments(int argc, char** argv);

// Splits `text` in place: every blank becomes a terminator, the result
// holds the address of each word in order. `text` must outlive the result.
std::vector<char*> split_words(std::string& text);

// Everything but the final exit: returns the exit code. `backend` chooses
// the SDL window or the headless one (tests, capture).
int run_process(int argc, char** argv, show_main_function show_main,
                platform::window_backend backend = platform::window_backend::sdl);

[[noreturn]] void process_entry(int argc, char** argv, show_main_function show_main,
                                platform::window_backend backend = platform::window_backend::sdl);

}  // namespace tarlo
