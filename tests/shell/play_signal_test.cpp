// tarlo-play ended by a signal says so in its exit code, as a shell does
// for a program the signal killed; a module played to its end exits 0.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "support/short_module.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct play_case {
    const char* what;
    int speed;   // ticks per row of the 64-row module
    int signal;  // 0: none, let it end
    int expected_code;
};

void PrintTo(const play_case& c, std::ostream* os) { *os << c.what; }

class PlayExit : public ::testing::TestWithParam<play_case> {};

TEST_P(PlayExit, CodeTellsHowItEnded)
{
    const play_case& c = GetParam();
    const fs::path module = fs::temp_directory_path() / ("tarlo_play_" + std::to_string(::getpid()) + ".xm");
    tarlo::testing::write_short_module(module.string(), 64, c.speed, 250);
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // No sound card needed: the null output plays in real time.
    std::vector<std::string> env_text = {"SDL_AUDIODRIVER=dummy"};
    std::vector<char*> env = {env_text[0].data(), nullptr};
    std::string program = TARLO_PLAY_TOOL, file = module.string();
    char* argv[] = {program.data(), file.data(), nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, env.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // Its row lines wait in its buffer until it ends: give it time to start
    // playing instead.
    if (c.signal != 0) {
        ::usleep(500000);
        ::kill(pid, c.signal);
    }
    char buffer[4096];
    while (::read(out[0], buffer, sizeof buffer) > 0) {
    }
    ::close(out[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    fs::remove(module);
    ASSERT_TRUE(WIFEXITED(status)) << c.what << ": killed by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), c.expected_code) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Cases, PlayExit,
                         ::testing::Values(play_case{"played to its end", 1, 0, 0},
                                           play_case{"Ctrl-C", 60, SIGINT, 130},
                                           play_case{"SIGTERM", 60, SIGTERM, 143}),
                         [](const auto& info) { return std::to_string(info.index); });

}  // namespace
