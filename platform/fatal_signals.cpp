/*
 * Installing registers one handler for stop requests; its cleanup and terminal restore come first
 * because stop_request_end ends the program.
 */
#include "fatal_signals.h"

#include "signal_cleanup.h"
#include "system_calls.h"
#include "terminal.h"

namespace {

bool installed = false;

void on_stop_request(int request) {
    signal_cleanup_run();
    terminal_restore();
    system_calls.stop_request_end(request);
}

}  // namespace

void fatal_signals_install(void) {
    if (installed) return;
    installed = true;
    system_calls.stop_requests_watch(on_stop_request);
}
