#include "keyboard.h"

#include <errno.h>
#include <signal.h>

#include "system_calls.h"
#include "terminal.h"

namespace {

volatile sig_atomic_t resized = 0;
int (*key_source)(void) = nullptr;  // serves the waits in place of the terminal, if set

void on_resize(void) { resized = 1; }

}  // namespace

void keyboard_set_key_source(int (*wait_key)(void)) { key_source = wait_key; }

int keyboard_wait_key(void) {
    if (key_source) return key_source();
    if (terminal_enter_raw() != 0) return 0;

    // A change of the terminal's size interrupts the read, so the screen can
    // follow the terminal's new size.
    system_calls.resize_watch(on_resize);

    terminal_redraw();
    unsigned char keys[32];
    SystemCount count;
    for (;;) {
        count = system_calls.read(terminal_descriptor(), keys, sizeof keys);
        if (count >= 0 || errno != EINTR) break;
        if (resized) {
            resized = 0;
            terminal_redraw();
        }
    }

    system_calls.resize_watch(nullptr);
    terminal_leave_raw();
    return count > 0 ? keys[0] : 0;
}
