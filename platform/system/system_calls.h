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
// - `share_range` makes count bytes of the destination, from
//   destination_offset on, share the source's blocks from source_offset on,
//   like ioctl(2) FICLONERANGE: no data are copied, and a later write to
//   either file gives that file its own copy of the blocks it changes. The
//   offsets and the count are multiples of the file system's block size (the
//   count may instead reach the source's end). It fails with EOPNOTSUPP,
//   ENOTTY, ENOSYS, EXDEV or EINVAL, changing nothing, where the file system
//   cannot share those blocks; positions stay where they were.
// - `start_writeback` asks the system to begin writing a file's changed
//   data to the disk and returns without waiting for the writes to end, like
//   sync_file_range(2) with SYNC_FILE_RANGE_WRITE over the whole file.
// - `rename_replace` replaces an existing target in one atomic step.
// - `flock` takes or drops an advisory lock on the whole file (LOCK_SH,
//   LOCK_EX, LOCK_UN), waiting for it; another process's lock on the same
//   file, through any descriptor of its own, makes it wait.
// - `open_unnamed` makes a file in the directory that has no name at all, like
//   open(2) with O_TMPFILE: it vanishes with its last descriptor, however the
//   program ends, unless `link_unnamed` gives it a name first. Where the file
//   system has no such files it fails with EOPNOTSUPP, EISDIR or EINVAL.
//   `link_unnamed` fails with EEXIST when the name is taken.
// - `readlink` reads a symbolic link without its NUL, as readlink(2):
//   the bytes it gives may be cut short to the buffer's size.
// - `creation_mask` gives the permission bits that files are created
//   without (the umask), and changes nothing.
// - `hold_signals` (1) holds back the signals that end a program at a
//   user's request (SIGINT, SIGTERM, SIGHUP, SIGQUIT) until it is called
//   with 0, which lets any held one arrive: for steps that must not be cut
//   in two.
// - `malloc_aligned` gives a block whose address is a multiple of the
//   alignment (a power of two, at least sizeof(void*)), freed by `free`, like
//   posix_memalign(3); NULL with errno set when there is none.
// - `console_write` writes to the program's standard output and returns the
//   bytes written, or -1; `console_is_terminal` is 1 when standard output is
//   a terminal, else 0.
// - `wait_key` blocks until one key is pressed on the keyboard and returns its
//   code, or returns 0 at once when there is no keyboard. Its first entry
//   knows no keyboard (the table is also part of the reader, which has
//   none); platform_main puts the terminal's keyboard in its place.
// - `exit` ends the program with the code; it never returns.
#ifndef BINDLE_PLATFORM_SYSTEM_CALLS_H
#define BINDLE_PLATFORM_SYSTEM_CALLS_H

#include <signal.h>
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
    int (*share_range)(int source_fd, off_t source_offset, int destination_fd, off_t destination_offset,
                       size_t count);
    int (*fstat)(int fd, struct stat* status);
    int (*stat)(const char* path, struct stat* status);
    int (*lstat)(const char* path, struct stat* status);
    int (*fchmod)(int fd, mode_t mode);
    int (*fchown)(int fd, uid_t owner, gid_t group);
    int (*fsync)(int fd);
    int (*start_writeback)(int fd);
    int (*flock)(int fd, int operation);
    int (*unlink)(const char* path);
    int (*rename_replace)(const char* old_path, const char* new_path);
    int (*open_unnamed)(const char* directory, mode_t mode);
    int (*link_unnamed)(int fd, const char* path);
    mode_t (*creation_mask)(void);
    int (*hold_signals)(int hold);
    char* (*realpath)(const char* path, char* resolved);
    ssize_t (*readlink)(const char* path, char* buffer, size_t size);
    void* (*malloc)(size_t size);
    void* (*malloc_aligned)(size_t alignment, size_t size);
    void (*free)(void* block);
    ssize_t (*console_write)(const void* buffer, size_t count);
    int (*console_is_terminal)(void);
    int (*wait_key)(void);
    void (*exit)(int code);
};

extern SystemCalls system_calls;

// The table as the program starts with it, for tests that restore entries.
extern const SystemCalls default_system_calls;

// The signals that end a program at a user's request: the ones that
// `hold_signals` holds back and whose ending the platform cleans up after.
inline constexpr int stop_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The file to remove should the program be ended by one of the signals that
// `hold_signals` holds back: the temporary file being written, which nothing
// else would ever remove. At most one; NULL for none. The path is copied and
// must be shorter than PATH_MAX.
void signal_cleanup_file(const char* path);

// Removes that file, if any; safe inside a signal handler.
void signal_cleanup_run(void);

#endif
