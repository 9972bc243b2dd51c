#include "platform/message_box.h"

#include <SDL.h>

#include <cerrno>
#include <csignal>
#include <cstdio>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include "platform/sdl_window.h"
#include "platform/window.h"

namespace tarlo::platform {

namespace {

// The box runs in a child of its own process group (SDL may start further
// processes for it) that a stop signal takes down at once, whichever thread
// it reaches: SDL's own wait for its box would swallow the signal and wait
// for a click.
volatile std::sig_atomic_t box_group = 0;
volatile std::sig_atomic_t box_stopped = 0;

extern "C" void on_stop_during_box(int)
{
    box_stopped = 1;
    if (box_group > 0)
        ::kill(-pid_t(box_group), SIGKILL);
}

void show_box_and_wait(const char* caption, const char* text)
{
    struct sigaction action {}, old_int {}, old_term {};
    action.sa_handler = on_stop_during_box;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &old_int);
    sigaction(SIGTERM, &action, &old_term);
    sigset_t stop, previous;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    sigprocmask(SIG_BLOCK, &stop, &previous);
    const pid_t child = ::fork();
    if (child == 0) {
        ::setpgid(0, 0);
#if defined(__linux__)
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption, text, nullptr);
        ::_exit(0);
    }
    if (child > 0) {
        ::setpgid(child, child);  // here too, so the group exists before any kill
        box_group = child;
        if (box_stopped)
            ::kill(-child, SIGKILL);
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (child > 0)
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
    box_group = 0;
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGTERM, &old_term, nullptr);
}

}  // namespace

void show_message_box(const char* caption, const char* text)
{
    std::fprintf(stderr, "%s %s\n", caption, text);
    std::fflush(stderr);
    // Only where a person can see it: a box on the dummy driver would fail,
    // and one on an unattended display would wait for a click forever.
    if (display_available())
        show_box_and_wait(caption, text);
}

}  // namespace tarlo::platform
