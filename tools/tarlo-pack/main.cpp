// tarlo-pack: the user's way to make and inspect library archives.
//
//   tarlo-pack create OUT.dat [--text FREE_TEXT] FILE...
//   tarlo-pack list ARCHIVE.dat
//   tarlo-pack extract ARCHIVE.dat DIR [NAME...]
//
// Errors go to standard error and end with a non-zero exit; a refused
// request writes nothing.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "resources/filesystem.h"
#include "resources/library.h"
#include "shell/fatal.h"

namespace {

using namespace tarlo;

constexpr int exit_failure = 1;
constexpr int exit_usage = 2;

[[noreturn]] void report_fatal(const char* message)
{
    std::fprintf(stderr, "tarlo-pack: %s\n", message);
    std::exit(exit_failure);
}

int fail(const std::string& message)
{
    std::fprintf(stderr, "tarlo-pack: %s\n", message.c_str());
    return exit_failure;
}

int usage()
{
    std::fputs("usage: tarlo-pack create OUT.dat [--text FREE_TEXT] FILE...\n"
               "       tarlo-pack list ARCHIVE.dat\n"
               "       tarlo-pack extract ARCHIVE.dat DIR [NAME...]\n",
               stderr);
    return exit_usage;
}

bool has_separator(const std::string& name)
{
    return name.find_first_of("/\\") != std::string::npos;
}

// Members are read from the working directory under their own names, so a
// file must be named plainly and fit an entry with its terminator.
int create(const char* output, const std::vector<std::string>& args)
{
    std::string text;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--text") {
            if (i + 1 == args.size())
                return usage();
            text = args[++i];
        } else {
            files.push_back(args[i]);
        }
    }
    if (files.empty())
        return usage();
    for (const std::string& name : files) {
        if (name.empty() || has_separator(name))
            return fail("'" + name + "': members are plain file names in the working directory (no directory part)");
        if (name.size() > std::size_t(library_name_size - 1))
            return fail("'" + name + "': names may have at most 12 characters");
    }
    // Lookup ignores letter case, so such a pair would leave one unreachable.
    for (std::size_t i = 0; i < files.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (files[i] != files[j] && names_equal(files[i].c_str(), files[j].c_str()))
                return fail("'" + files[j] + "' and '" + files[i] + "' differ only in letter case");
    // The output is truncated before the members are read.
    std::error_code ignored;
    for (const std::string& name : files)
        if (std::filesystem::equivalent(name, output, ignored))
            return fail("'" + name + "' is the output file itself");
    dossystem source;
    for (const std::string& name : files)
        source.close(source.open(name.c_str(), "rb"));
    current_filesystem = &disk_filesystem;
    write_library(source, output, text.c_str(), false);
    return 0;
}

int list(const char* archive)
{
    libsystem lib(archive);
    for (const library_entry& e : lib.entries())
        std::printf("%s %u\n", e.name, e.size());
    return 0;
}

bool leaves_folder(const std::string& name)
{
    return name.empty() || name == "." || name == ".." || has_separator(name);
}

int extract(const char* archive, const char* folder, const std::vector<std::string>& names)
{
    libsystem lib(archive);
    std::vector<std::size_t> chosen;
    if (names.empty()) {
        for (std::size_t i = 0; i < lib.entries().size(); ++i)
            chosen.push_back(i);
    } else {
        for (const std::string& name : names) {
            std::size_t i = 0;
            while (i < lib.entries().size() && !names_equal(lib.entries()[i].name, name.c_str()))
                ++i;
            if (i == lib.entries().size())
                return fail("no member " + name + " in " + archive);
            chosen.push_back(i);
        }
    }
    for (std::size_t i : chosen)
        if (leaves_folder(lib.entries()[i].name))
            return fail(std::string("member name '") + lib.entries()[i].name + "' would leave " + folder);

    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return fail(std::string("cannot make folder ") + folder + ": " + error.message());
    std::vector<unsigned char> data;
    for (std::size_t i : chosen) {
        const library_entry& e = lib.entries()[i];
        file_handle* f = lib.open_entry(i);
        data.assign(e.size(), 0);
        const std::size_t got = lib.read(data.data(), 1, data.size(), f);
        lib.close(f);
        if (got != data.size())
            return fail(std::string("member ") + e.name + " is cut short in " + archive);
        const std::string path = (std::filesystem::path(folder) / e.name).string();
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (out == nullptr)
            return fail("cannot write " + path);
        const bool written = std::fwrite(data.data(), 1, data.size(), out) == data.size();
        if (std::fclose(out) != 0 || !written)
            return fail("cannot write " + path);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    set_fatal_handler(&report_fatal);
    if (argc < 3)
        return usage();
    const std::string command = argv[1];
    std::vector<std::string> rest(argv + 3, argv + argc);
    if (command == "create")
        return create(argv[2], rest);
    if (command == "list")
        return rest.empty() ? list(argv[2]) : usage();
    if (command == "extract")
        return rest.empty() ? usage() : extract(argv[2], rest[0].c_str(), std::vector<std::string>(rest.begin() + 1, rest.end()));
    return usage();
}
