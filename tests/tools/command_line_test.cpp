// Every tool answers --help and --version, and shows its usage on a wrong
// argument, the way command-line programs do.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// Runs the real tool programs through the shell and checks exit code, standard output and standard
// error together. A single table supplies the tools and their refused arguments, and each test
// walks all of it, running one command at a time. Output passes through temporary files that are
// read back before their folder is deleted.
struct run_result {
    int status;
    std::string out, err;
};

// A file that cannot be opened reads as an empty string.
std::string slurp(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

run_result run(const std::string& tool, const std::string& args)
{
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("tarlo-cli-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // The arguments stay unquoted so the shell splits them into words, and an empty string passes
    // none. The time limit and the empty input stop a waiting tool from hanging the suite.
    const std::string command = "timeout 30 '" + tool + "' " + args + " > '" + (dir / "out").string() + "' 2> '" +
                                (dir / "err").string() + "' < /dev/null";
    const int raw = std::system(command.c_str());
    // A command that did not exit normally gives -1, which matches no expected code.
    run_result r{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(dir / "out"), slurp(dir / "err")};
    std::filesystem::remove_all(dir);
    return r;
}

struct tool {
    const char* name;
    const char* path;
    const char* wrong;  // arguments the tool must refuse
};

// A tool has one row per refused command line, so the help and version checks repeat for it.
constexpr tool tools[] = {
    {"tarlo-pack", TARLO_PACK, "frobnicate x.dat"},
    {"tarlo-pack", TARLO_PACK, "list"},
    {"tarlo-pack", TARLO_PACK, "extract --bogus a.dat out"},
    {"tarlo-play", TARLO_PLAY, "--bogus"},
    {"tarlo-play", TARLO_PLAY, "song.xm --seconds abc"},
    {"tarlo-play", TARLO_PLAY, ""},
    {"tarlo-scene", TARLO_SCENE_TOOL, "--bogus"},
    {"tarlo-scene", TARLO_SCENE_TOOL, "a.3ds b.3ds"},
    {"tarlo-scene", TARLO_SCENE_TOOL, ""},
};

TEST(CommandLine, HelpGoesToStandardOutputWithSuccess)
{
    for (const tool& t : tools) {
        for (const char* help : {"--help", "-h"}) {
            const run_result r = run(t.path, help);
            EXPECT_EQ(r.status, 0) << t.name << " " << help;
            // Searching backwards from position 0 can only match at the start, making this a
            // prefix test.
            EXPECT_EQ(r.out.rfind("usage: " + std::string(t.name) + " ", 0), 0u) << t.name << ": " << r.out;
            EXPECT_EQ(r.err, "") << t.name;
        }
    }
}

TEST(CommandLine, VersionIsTheProjectVersion)
{
    for (const tool& t : tools) {
        const run_result r = run(t.path, "--version");
        EXPECT_EQ(r.status, 0) << t.name;
        // TARLO_VERSION must be a string literal, as it is joined with its neighbours at compile
        // time.
        EXPECT_EQ(r.out, std::string(t.name) + " " TARLO_VERSION "\n");
        EXPECT_EQ(r.err, "") << t.name;
    }
}

TEST(CommandLine, AWrongArgumentShowsTheUsageOnStandardErrorWithExit2)
{
    for (const tool& t : tools) {
        const run_result r = run(t.path, t.wrong);
        // Exactly 2 is required, so a timeout (124) or a program not found (127) also fails.
        EXPECT_EQ(r.status, 2) << t.name << " " << t.wrong;
        EXPECT_EQ(r.err.rfind("usage: " + std::string(t.name) + " ", 0), 0u) << t.name << " " << t.wrong << ": " << r.err;
        EXPECT_EQ(r.out, "") << t.name << " " << t.wrong;
    }
}

}  // namespace
