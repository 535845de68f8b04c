/*
 * Text for standard output collects in one fixed buffer, which write_all hands to the system when
 * more would overflow it or console_flush is called. A failed write surfaces only through
 * first_failure, so console_failure is meaningful after the last flush. Standard error skips both
 * the buffer and that record.
 */
#include "console.h"

#include <ctype.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "system_calls.h"

namespace {

char pending[8192];
size_t pending_count = 0;
int first_failure = 0;

void write_all(const char* bytes, size_t count) {
    while (count > 0) {
        SystemCount written = system_calls.console_write(bytes, count);
        if (written < 0 && errno == EINTR) continue;
        // A write that takes zero bytes counts as EIO, since retrying it could loop forever.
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
    // With 8000 bytes pending, 300 more flush the 8000 and are then queued; a block above 8192 is
    // written directly, after the flush so that order holds.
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

void console_error_output(const char* bytes, size_t count) {
    while (count > 0) {
        SystemCount written = system_calls.error_write(bytes, count);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        bytes += written;
        count -= static_cast<size_t>(written);
    }
}

bool console_error_is_terminal(void) { return system_calls.error_is_terminal() != 0; }

bool console_takes_utf8(void) {
    static const char* const variables[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    const char* locale = nullptr;
    // An empty variable counts as unset, so the search moves on.
    for (const char* variable : variables) {
        locale = getenv(variable);
        if (locale && *locale) break;
    }
    if (!locale) return false;
    // "en_US.UTF-8", "C.utf8" and the like: the code set after the full stop.
    const char* code_set = strchr(locale, '.');
    if (!code_set) return false;
    // Six characters are kept, one more than "utf-8" has, so "UTF-88" folds to "utf-88" and does
    // not match.
    char folded[7] = {};
    for (size_t i = 0; i < 6 && code_set[i + 1] != '\0' && code_set[i + 1] != '@'; ++i)
        folded[i] = static_cast<char>(tolower(static_cast<unsigned char>(code_set[i + 1])));
    return strcmp(folded, "utf-8") == 0 || strcmp(folded, "utf8") == 0;
}
