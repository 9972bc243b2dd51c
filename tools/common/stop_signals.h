// Which stop signal ended a tool, for its exit code (130 for SIGINT, 143 for
// SIGTERM). The platform turns SIGINT and SIGTERM into a close request;
// `watch_stop_signals`, called after it has installed its handlers, puts a
// handler in front that notes the signal and passes it on. Header-only.
#pragma once

#include <atomic>
#include <csignal>

namespace tarlo::tools {

inline std::atomic<int> stop_signal{0};  // 0 until a stop signal came
inline struct sigaction passed_on_int {}, passed_on_term {};

extern "C" inline void note_stop_signal(int sig)
{
    stop_signal.store(sig);
    const struct sigaction& next = sig == SIGINT ? passed_on_int : passed_on_term;
    if (next.sa_handler != SIG_DFL && next.sa_handler != SIG_IGN && next.sa_handler != nullptr)
        next.sa_handler(sig);
}

inline void watch_stop_signals()
{
    struct sigaction action {};
    action.sa_handler = note_stop_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &passed_on_int);
    sigaction(SIGTERM, &action, &passed_on_term);
}

}  // namespace tarlo::tools
