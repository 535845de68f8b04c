// What the terminal does the same on every system: the routines that put the
// screen back and redraw it, and putting everything back once when the
// program ends. Each system's terminal file gives the input mode and what
// else it changed (terminal_system.h).
#include <stdlib.h>

#include "terminal.h"
#include "terminal_system.h"

namespace {

void (*screen_restore)(void) = nullptr;
void (*redraw_routine)(void) = nullptr;
bool guards_installed = false;

void restore_at_exit() { terminal_restore(); }

}  // namespace

// The terminal is put back when the program returns or exits; a fatal
// signal puts it back through fatal_signals.h.
void terminal_install_guards(void) {
    if (guards_installed) return;
    guards_installed = true;
    ::atexit(restore_at_exit);
}

void terminal_set_screen_restore(void (*restore)(void)) {
    if (restore) terminal_install_guards();
    screen_restore = restore;
}

void terminal_set_redraw(void (*redraw)(void)) { redraw_routine = redraw; }

void terminal_redraw(void) {
    if (redraw_routine) redraw_routine();
}

void terminal_restore(void) {
    terminal_leave_raw();
    void (*restore)(void) = screen_restore;
    screen_restore = nullptr;
    redraw_routine = nullptr;
    if (restore) restore();
    terminal_system_restore();
}
