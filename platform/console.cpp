#include "console.h"

#include <errno.h>
#include <string.h>
#include <unistd.h>

#include "system_calls.h"

namespace {

char pending[8192];
size_t pending_count = 0;
int first_failure = 0;

void write_all(const char* bytes, size_t count) {
    while (count > 0) {
        ssize_t written = system_calls.console_write(bytes, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            int error_number = written < 0 ? errno : EIO;
            if (first_failure == 0) first_failure = error_number;
            return;
        }
        bytes += written;
        count -= static_cast<size_t>(written);
    }
}

}  // namespace

void console_output(const char* bytes, size_t count) {
    if (pending_count + count > sizeof pending) {
        console_flush();
        if (count > sizeof pending) {
            write_all(bytes, count);
            return;
        }
    }
    memcpy(pending + pending_count, bytes, count);
    pending_count += count;
}

void console_flush(void) {
    size_t count = pending_count;
    pending_count = 0;
    write_all(pending, count);
}

int console_failure(void) { return first_failure; }

bool console_is_terminal(void) { return system_calls.console_is_terminal() != 0; }

void console_error_line(const char* text, const char* name) {
    char line[512];
    size_t length = 0;
    const bool terminal = ::isatty(STDERR_FILENO) != 0;
    const char* parts[] = {text, name};
    for (const char* part : parts) {
        for (; *part != '\0' && length < sizeof line - 1; ++part) {
            unsigned char byte = static_cast<unsigned char>(*part);
            line[length++] = terminal && (byte < 0x20 || byte == 0x7F) ? '?' : *part;
        }
    }
    line[length++] = '\n';
    for (size_t done = 0; done < length;) {
        ssize_t put = ::write(STDERR_FILENO, line + done, length - done);
        if (put <= 0 && errno != EINTR) return;
        if (put > 0) done += static_cast<size_t>(put);
    }
}
