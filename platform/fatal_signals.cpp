#include "fatal_signals.h"

#include <signal.h>

#include "signal_cleanup.h"
#include "stop_signals.h"
#include "system_calls.h"
#include "terminal.h"

namespace {

bool installed = false;

void on_fatal_signal(int signal_number) {
    signal_cleanup_run();
    terminal_restore();
    // Ends the program as the signal does by default; the signal is blocked
    // while its handler runs, so it arrives once the mask lets it through.
    ::signal(signal_number, SIG_DFL);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, signal_number);
    ::raise(signal_number);
    ::sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
}

}  // namespace

void fatal_signals_install(void) {
    if (installed) return;
    installed = true;
    for (int signal_number : stop_signals) {
        struct sigaction current;
        if (::sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        struct sigaction action = {};
        action.sa_handler = on_fatal_signal;
        sigemptyset(&action.sa_mask);
        // Every one of them is held while one is handled, so the cleanup runs once.
        for (int other : stop_signals) sigaddset(&action.sa_mask, other);
        ::sigaction(signal_number, &action, nullptr);
    }
}
