// The terminal on POSIX systems, reached through the system-call table: the
// terminal's descriptor is asked for once, and raw mode is entered once
// however often the key waits nest.
#include "terminal.h"
#include "terminal_system.h"

#include <errno.h>

#include "system_calls.h"

namespace {

int tty_fd = -2;  // -2: not looked for yet; -1: no terminal
bool raw_active = false;

}  // namespace

int terminal_descriptor(void) {
    if (tty_fd == -2) {
        tty_fd = system_calls.terminal_open();
        if (tty_fd < 0) tty_fd = -1;
    }
    return tty_fd;
}

int terminal_enter_raw(void) {
    int fd = terminal_descriptor();
    if (fd < 0) return -1;
    if (raw_active) return 0;
    // The guards stand before the mode changes, so that no way out of the
    // program leaves the terminal raw.
    terminal_install_guards();
    if (system_calls.terminal_raw(fd, 1) != 0) return -1;
    raw_active = true;
    return 0;
}

void terminal_leave_raw(void) {
    if (!raw_active) return;
    raw_active = false;
    system_calls.terminal_raw(tty_fd, 0);
}

int terminal_write(const char* bytes, size_t count) {
    int fd = terminal_descriptor();
    if (fd < 0) return -1;
    while (count > 0) {
        SystemCount written = system_calls.write(fd, bytes, count);
        if (written < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        bytes += written;
        count -= static_cast<size_t>(written);
    }
    return 0;
}

int terminal_size(int* columns, int* rows) {
    int fd = terminal_descriptor();
    int found_columns = 0, found_rows = 0;
    if (fd < 0 || system_calls.terminal_size(fd, &found_columns, &found_rows) != 0) return 0;
    *columns = found_columns;
    *rows = found_rows;
    return 1;
}

void terminal_system_restore(void) {}
