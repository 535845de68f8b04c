/*
 * Fills the call table with the system's own functions, some through thin wrappers, and gives
 * callers a changeable copy.
 */
#include "system_calls.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "keyboard.h"

namespace {

// open is variadic, so its address does not fit the entry's three fixed parameters.
int call_open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

ssize_t call_copy_range(int source_fd, int destination_fd, size_t count) {
    return ::copy_file_range(source_fd, nullptr, destination_fd, nullptr, count, 0);
}

// Offset 0 with length 0 means through to the file's end.
int call_start_writeback(int fd) { return ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); }

int call_rename_no_replace(const char* old_path, const char* new_path) {
    return ::renameat2(AT_FDCWD, old_path, AT_FDCWD, new_path, RENAME_NOREPLACE);
}

ssize_t call_console_write(const void* buffer, size_t count) { return ::write(STDOUT_FILENO, buffer, count); }

void call_exit(int code) { ::exit(code); }

}  // namespace

// Entries go by position: swapping two of one type, such as the two renames, still compiles.
extern constexpr SystemCalls default_system_calls = {
    call_open,
    ::close,
    ::read,
    ::write,
    ::lseek,
    call_copy_range,
    ::fstat,
    ::lstat,
    ::fchmod,
    ::fsync,
    call_start_writeback,
    ::unlink,
    ::rename,
    call_rename_no_replace,
    ::realpath,
    ::malloc,
    ::free,
    call_console_write,
    keyboard_wait_key,
    call_exit,
};

// Copied from a constant, so it is filled before any constructor runs.
SystemCalls system_calls = default_system_calls;
