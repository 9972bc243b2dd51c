// tarlo-pack: the user's way to make and inspect library archives.
//
//   tarlo-pack create OUT.dat [--text FREE_TEXT] FILE...
//   tarlo-pack list ARCHIVE.dat
//   tarlo-pack extract [--force] ARCHIVE.dat DIR [NAME...]
//
// Errors go to standard error and end with a non-zero exit; a refused
// request writes nothing. Archives come from anywhere: extract writes only
// plain new files inside DIR, never through a link, never over the archive,
// and keeps existing files unless --force replaces them (by rename).
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "standard_options.h"
#include "pack_commands.h"
#include "core/fatal.h"

namespace {

using namespace tarlo;

constexpr const char* usage_text = "usage: tarlo-pack create OUT.dat [--text FREE_TEXT] FILE...\n"
                                   "       tarlo-pack list ARCHIVE.dat\n"
                                   "       tarlo-pack extract [--force] ARCHIVE.dat DIR [NAME...]\n"
                                   "       tarlo-pack --help | --version\n";

int usage()
{
    std::fputs(usage_text, stderr);
    return pack::exit_usage;
}

int run(const std::string& command, const std::vector<std::string>& rest)
{
    if (command == "create") {
        const int status = pack::create(rest[0].c_str(), std::vector<std::string>(rest.begin() + 1, rest.end()));
        return status == pack::exit_usage ? usage() : status;
    }
    if (command == "list")
        return rest.size() == 1 ? pack::list(rest[0].c_str()) : usage();
    if (command == "extract") {
        bool force = false;
        std::vector<std::string> operands;
        for (const std::string& a : rest) {
            if (a == "--force")
                force = true;
            else if (!a.empty() && a[0] == '-' && operands.size() < 2)
                return usage();
            else
                operands.push_back(a);
        }
        if (operands.size() < 2)
            return usage();
        return pack::extract(operands[0].c_str(), operands[1].c_str(),
                             std::vector<std::string>(operands.begin() + 2, operands.end()), force);
    }
    return usage();
}

}  // namespace

int main(int argc, char** argv)
{
    // Fatal errors unwind, so that a half-written archive is removed on the way.
    set_fatal_handler(&throw_fatal_error);
    if (const auto code = tarlo::tools::answer_standard_options(argc, argv, "tarlo-pack", usage_text))
        return *code;
    if (argc < 3)
        return usage();
    try {
        return run(argv[1], std::vector<std::string>(argv + 2, argv + argc));
    } catch (const fatal_error& e) {
        return pack::fail(e.what());
    }
}
