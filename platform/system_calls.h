// The operating system as the services see it: one table of calls.
//
// Every service reaches the system only through `system_calls`. The table
// starts out holding the real calls; tests replace single entries to watch a
// call, fail the Nth one or capture what the program writes, and put the
// original entry back afterwards.
//
// Contracts, the same for every entry and every replacement:
// - Results and errno follow the POSIX call of the same name: -1 (or NULL)
//   with errno set on failure.
// - `read`, `write` and `copy_range` may move fewer bytes than asked; the
//   caller continues. `copy_range` copies between the current positions of two
//   descriptors and advances both, like copy_file_range(2) with NULL offsets;
//   it fails with ENOSYS, EXDEV, EINVAL or EOPNOTSUPP where the kernel cannot
//   copy, and the caller then copies through memory.
// - `start_writeback` asks the system to begin writing a file's changed
//   data to the disk and returns without waiting for the writes to end, like
//   sync_file_range(2) with SYNC_FILE_RANGE_WRITE over the whole file.
// - `rename_replace` replaces an existing target in one atomic step;
//   `rename_no_replace` fails with EEXIST when the target exists.
// - `console_write` writes to the program's standard output and returns the
//   bytes written, or -1.
// - `wait_key` blocks until one key is pressed on the keyboard and returns its
//   code, or returns 0 at once when there is no keyboard.
// - `exit` ends the program with the code; it never returns.
#ifndef BINDLE_PLATFORM_SYSTEM_CALLS_H
#define BINDLE_PLATFORM_SYSTEM_CALLS_H

#include <stddef.h>
#include <sys/stat.h>
#include <sys/types.h>

struct SystemCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    int (*close)(int fd);
    ssize_t (*read)(int fd, void* buffer, size_t count);
    ssize_t (*write)(int fd, const void* buffer, size_t count);
    off_t (*lseek)(int fd, off_t offset, int whence);
    ssize_t (*copy_range)(int source_fd, int destination_fd, size_t count);
    int (*fstat)(int fd, struct stat* status);
    int (*lstat)(const char* path, struct stat* status);
    int (*fchmod)(int fd, mode_t mode);
    int (*fsync)(int fd);
    int (*start_writeback)(int fd);
    int (*unlink)(const char* path);
    int (*rename_replace)(const char* old_path, const char* new_path);
    int (*rename_no_replace)(const char* old_path, const char* new_path);
    char* (*realpath)(const char* path, char* resolved);
    void* (*malloc)(size_t size);
    void (*free)(void* block);
    ssize_t (*console_write)(const void* buffer, size_t count);
    int (*wait_key)(void);
    void (*exit)(int code);
};

extern SystemCalls system_calls;

// The table as the program starts with it, for tests that restore entries.
extern const SystemCalls default_system_calls;

#endif
