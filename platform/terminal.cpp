#include "terminal.h"
#include "terminal_system.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

int tty_fd = -2;  // -2: not looked for yet; -1: no terminal
bool raw_active = false;
struct termios saved_mode;
}  // namespace

int terminal_descriptor(void) {
    if (tty_fd == -2) {
        tty_fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (tty_fd >= 0 && !::isatty(tty_fd)) {
            ::close(tty_fd);
            tty_fd = -1;
        }
        if (tty_fd < 0) tty_fd = -1;
    }
    return tty_fd;
}

int terminal_enter_raw(void) {
    int fd = terminal_descriptor();
    if (fd < 0) return -1;
    if (raw_active) return 0;
    struct termios mode;
    if (::tcgetattr(fd, &mode) != 0) return -1;
    terminal_install_guards();
    saved_mode = mode;
    mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
    mode.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL));
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    if (::tcsetattr(fd, TCSANOW, &mode) != 0) return -1;
    raw_active = true;
    return 0;
}

void terminal_leave_raw(void) {
    if (!raw_active) return;
    raw_active = false;
    ::tcsetattr(tty_fd, TCSANOW, &saved_mode);
}

int terminal_write(const char* bytes, size_t count) {
    int fd = terminal_descriptor();
    if (fd < 0) return -1;
    while (count > 0) {
        ssize_t written = ::write(fd, bytes, count);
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
    struct winsize size = {};
    int fd = terminal_descriptor();
    if (fd < 0 || ::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return 0;
    *columns = size.ws_col;
    *rows = size.ws_row;
    return 1;
}

void terminal_system_restore(void) {}
