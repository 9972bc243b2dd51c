/*
 * Rebuilds the arguments as one string, cuts it into words in place and runs the show's main with
 * them between window creation and the pre-exit functions. Since the arguments are joined and then
 * split at blanks, one that contains a blank arrives as several words.
 */
#include "shell/process_entry.h"

#include <cstdlib>

#include "core/fatal.h"

namespace tarlo {

int argument_count = 0;
char** argument_words = nullptr;

namespace {

// The command line and its word table live until the process ends.
std::string command_line;
// Points into `command_line`, so changing that string would leave these addresses stale.
std::vector<char*> words;

}  // namespace

std::string join_arguments(int argc, char** argv)
{
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ' ';
        line += argv[i];
    }
    return line;
}

std::vector<char*> split_words(std::string& text)
{
    std::vector<char*> result;
    char* p = text.data();
    char* const end = p + text.size();
    while (p < end) {
        // Leading, repeated and trailing blanks all become terminators: "a  b" gives two words.
        // The last word ends at the string's own terminator.
        while (p < end && *p == ' ')
            *p++ = '\0';
        if (p == end)
            break;
        result.push_back(p);
        while (p < end && *p != ' ')
            ++p;
    }
    return result;
}

int run_process(int argc, char** argv, show_main_function show_main,
                platform::window_backend backend)
{
    command_line = join_arguments(argc, argv);
    words = split_words(command_line);
    words.push_back(nullptr);  // like a C argument vector
    // Leaves out the closing null: two words make a table of three and a count of 2.
    argument_count = static_cast<int>(words.size()) - 1;
    argument_words = words.data();

    if (!platform::create_window(backend))
        return 1;
    const int result = show_main(argument_count, argument_words);
    run_preexit();
    return result;
}

void process_entry(int argc, char** argv, show_main_function show_main,
                   platform::window_backend backend)
{
    std::exit(run_process(argc, argv, show_main, backend));
}

}  // namespace tarlo
