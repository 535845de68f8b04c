// The operating system as the services see it: one table of calls.
//
// Every service reaches the system only through `system_calls`. The table
// starts out holding the real calls of the system the program was built for
// (system_calls.cpp on POSIX systems, system_calls_windows.cpp on Windows);
// tests replace single entries to watch a call, fail the Nth one or capture
// what the program writes, and put the original entry back afterwards. The
// services replace one entry themselves: link_descriptor, once the kernel
// has refused it (temporary_file.cpp), so that it is asked once a process.
//
// The contract uses this header's own types and constants alone, the same
// on every system; each system's file translates them into its own calls.
// For every entry and every replacement:
// - Failure is -1 (or NULL) with errno set to the C library's number for the
//   cause (ENOENT, EEXIST, EACCES, ENOSPC, ...), on every system.
// - A descriptor is a small number of the program's own, one per open file,
//   never one of 0 to 2 (the standard devices) for a file opened here.
// - `open` opens or makes the file as `flags` say (SYSTEM_OPEN_*), giving a
//   new file the permission bits `mode` (07777, less the creation mask).
//   Bytes are read and written as they stand: no line ends are changed. A
//   descriptor is never inherited by a program the process starts.
// - `read`, `pread`, `write` and `copy_range` may move fewer bytes than asked;
//   the caller continues. `pread` reads at a position from the file's start
//   and neither uses nor moves the descriptor's position, so any number of
//   threads may read through one descriptor at once. `copy_range` copies between the current positions of two
//   descriptors and advances both; it fails with ENOSYS, EXDEV, EINVAL or
//   EOPNOTSUPP where the system cannot copy, and the caller then copies
//   through memory.
// - `share_range` makes count bytes of the destination, from
//   destination_offset on, share the source's blocks from source_offset on
//   (Linux's FICLONERANGE): no data are copied, and a later write to either
//   file gives that file its own copy of the blocks it changes. The offsets
//   and the count are multiples of the file system's block size (the count
//   may instead reach the source's end). It fails with EOPNOTSUPP, ENOTTY,
//   ENOSYS, EXDEV or EINVAL, changing nothing, where the system cannot share
//   those blocks; positions stay where they were.
// - `seek` moves the position as lseek(2) does (SYSTEM_SEEK_*).
// - `fstat`, `stat` and `lstat` fill a SystemFileStatus of an open file, of
//   what a name leads to, and of the name itself (a link is not followed).
// - `fchown` gives the file an owner and group; SYSTEM_ID_UNCHANGED keeps one.
//   Where files have no owners it succeeds and changes nothing.
// - `start_writeback` asks the system to begin writing a file's changed
//   data to the disk and returns without waiting for the writes to end; it
//   may do nothing.
// - `rename_replace` replaces an existing target in one atomic step.
// - `flock` takes or drops a lock on the whole file (SYSTEM_LOCK_*), waiting
//   for it; another process's lock on the same file, through any descriptor
//   of its own, makes it wait. With SYSTEM_LOCK_NO_WAIT added it does not
//   wait, and fails with EWOULDBLOCK while another holds the lock. It keeps
//   out only others that lock: reading and writing are never refused because
//   of it.
// - `open_unnamed` makes a file in the directory (a descriptor, or
//   SYSTEM_CURRENT_DIRECTORY) that has no name at all: it vanishes with its
//   last descriptor, however the program ends, unless `link_unnamed` gives
//   it a name in a directory first. Its mode is the one given less the
//   creation mask. Where the system has no such files it fails with
//   EOPNOTSUPP, EISDIR or EINVAL. `link_descriptor` gives it a name
//   through its descriptor itself, which Linux allows from 6.10 on for a
//   file the process opened; older kernels refuse that to most programs
//   (ENOENT, EPERM or EINVAL), and where the system has no such call it
//   fails with EOPNOTSUPP. `link_unnamed` gives it a name another way, which
//   any process may use where the system offers it (Linux's /proc). Both
//   fail with EEXIST when the name is taken, and never follow a link there.
// - `program_file` writes the full path of the running program's executable
//   file into the buffer and returns its length, without a NUL; the bytes may
//   be cut short to the buffer's size, so a result that fills it may be cut.
// - `program_image` tells, for a program started through the dynamic loader
//   (`ld.so PROGRAM`), where the running file is the loader's, which file
//   the loader mapped as the program's image: its path, without a NUL (cut
//   short to the buffer's size like `program_file`'s), and the device and
//   identity the system shows for that mapping. 0 when the running file is
//   the program's own image, or the system has no such loader; -1 when the
//   image's file is no longer named (removed) or cannot be found.
// - `user_id` gives the user the process acts as (its effective user id),
//   the one whose files it makes; 0 where the system has no such ids.
// - `creation_mask` gives the permission bits that files are created
//   without (the umask), and changes nothing.
// - `hold_signals` (1) holds back the requests to stop the program (Ctrl-C,
//   a terminal that hangs up or a console that closes, a request to end
//   it) until it is called with 0, which lets any held one through: for steps
//   that must not be cut in two.
// - `malloc_aligned` gives a block whose address is a multiple of the
//   alignment (a power of two, at least sizeof(void*)); NULL with errno set
//   when there is none. Blocks of `malloc` and of `malloc_aligned` alike are
//   given back with `free`.
// - `map_read_only` maps length bytes (more than 0) of the file from offset
//   (any offset: the system maps the whole pages that hold them) into
//   memory for reading, shared with the file, and gives the address of the
//   byte at offset; NULL with errno set where the file or the system cannot
//   be mapped. `unmap` takes that address and length and releases the
//   mapping.
// - `random_seed` gives 64 bits that another process cannot foresee, for
//   keys of hash tables that hostile input must not flood; it never fails.
// - `console_write` writes to the program's standard output and returns the
//   bytes written, or -1; `console_is_terminal` is 1 when standard output is
//   a terminal, else 0. `error_write` and `error_is_terminal` are the same
//   for standard error.
// - `wait_key` blocks until one key is pressed on the keyboard and returns its
//   code, or returns 0 at once when there is no keyboard. Its first entry
//   knows no keyboard (the table is also part of the reader, which has
//   none); platform_main puts the terminal's keyboard in its place.
// - `exit` ends the program with the code; it never returns.
// - The calls relative to a directory work on a name in an open directory (a
//   descriptor opened with SYSTEM_OPEN_DIRECTORY, or SYSTEM_CURRENT_DIRECTORY),
//   so that a directory found once stays the one worked in, whatever its
//   path leads to later: `open_at` as `open`; `stat_at` as `lstat` (a link is
//   looked at itself); `rename_at` as `rename_replace` within the one
//   directory; `unlink_at` removes a file's name.
// - `path_of` writes the path under which the system opened the descriptor,
//   with a NUL, into the buffer; it fails with ENOSYS where the system cannot
//   tell, and with ENAMETOOLONG when the path does not fit.
// - `list_attributes`, `get_attribute` and `set_attribute` list (names, each
//   with its NUL), read and set a file's extended attributes through its
//   descriptor; a size of 0 asks only how many bytes there are. ENOTSUP
//   where the system or file system has none.
// - `pause_milliseconds` waits that long.
// - `terminal_open` opens the controlling terminal for reading and writing
//   (without making it the controlling terminal of a process that has none)
//   and gives its descriptor, for `read` and `write`; -1 when the program has
//   no terminal, or what stands for it is none. ENOSYS where the system
//   reaches its console another way.
// - `terminal_raw(fd, 1)` switches the terminal to non-canonical input
//   without echo, without signal keys, flow control keys or the change of a
//   carriage return into a line feed, a read ending at one byte; it keeps
//   the mode it found, which `terminal_raw(fd, 0)` puts back. One leave
//   follows each enter before the next. Leaving is safe in a signal handler.
// - `terminal_size` gives the terminal's size in character cells; -1 when
//   the system cannot tell it or tells a size of 0 (EINVAL).
// - `resize_watch` with a routine makes the routine run whenever the
//   terminal changes size, from a signal handler (it may only note the
//   change), and a blocking `read` of the terminal then fails with EINTR,
//   so that its caller can follow the new size; with NULL it puts back what
//   watched before. ENOSYS where the system tells size changes another way.
// - `stop_requests_watch` makes the routine run, as a signal handler, when
//   one of the requests to stop the program that `hold_signals` holds back
//   arrives, every one of them held while it runs; a request that the
//   program was started with ignored (as nohup starts it for a hang-up)
//   stays ignored. The routine is given a number that tells the request,
//   for `stop_request_end` alone. ENOSYS where the system stops programs
//   another way.
// - `stop_request_end`, in that routine, ends the program as the request
//   ends one that does not watch it, so that whoever started it sees the
//   request, not an exit code; it does not come back, and is safe in a
//   signal handler.
// - `ignore_file_size_limit` makes a write past the process's limit on the
//   size of files fail (EFBIG) instead of ending the program; where the
//   system has no such limit it does nothing.
// - `creators_at_once` tells how many threads making files in the directory
//   at once make them sooner than one thread alone: 2 where the file system
//   makes files in one directory side by side and the process may run on two
//   processors or more, else 1 (also where the directory folds case, as two
//   names may then be one file, and wherever that is not known).
#ifndef BINDLE_PLATFORM_SYSTEM_CALLS_H
#define BINDLE_PLATFORM_SYSTEM_CALLS_H

#include <stddef.h>
#include <stdint.h>

// Every name of BINDLE's own layers lives in this namespace, so that none of
// them meets a name of a program that links the reader; it is inline, so
// that BINDLE's own code names them without it.
inline namespace bindle_internal {

// A position or length in a file, and a count of bytes moved or -1.
typedef int64_t SystemOffset;
typedef ptrdiff_t SystemCount;

enum {
    SYSTEM_OPEN_READ = 0,
    SYSTEM_OPEN_WRITE = 1,
    SYSTEM_OPEN_READ_WRITE = 2,
    SYSTEM_OPEN_ACCESS = 3,             // the bits of the three above
    SYSTEM_OPEN_CREATE = 1 << 2,        // make the file when it is missing
    SYSTEM_OPEN_EXCLUSIVE = 1 << 3,     // with CREATE: fail when anything has the name
    SYSTEM_OPEN_NO_FOLLOW = 1 << 4,     // a symbolic link is not followed
    SYSTEM_OPEN_NO_WAIT = 1 << 5,       // opening a FIFO or device never waits
    SYSTEM_OPEN_DIRECTORY = 1 << 6,     // open a directory, for `fsync` alone
};

enum { SYSTEM_SEEK_START = 0, SYSTEM_SEEK_CURRENT = 1, SYSTEM_SEEK_END = 2 };

enum { SYSTEM_LOCK_SHARED = 1, SYSTEM_LOCK_EXCLUSIVE = 2, SYSTEM_LOCK_UNLOCK = 3, SYSTEM_LOCK_NO_WAIT = 1 << 4 };

// The directory of the calls relative to one: the current directory.
enum { SYSTEM_CURRENT_DIRECTORY = -100 };

enum SystemFileKind {
    SYSTEM_FILE_REGULAR,
    SYSTEM_FILE_DIRECTORY,
    SYSTEM_FILE_LINK,
    SYSTEM_FILE_OTHER,  // device, FIFO, socket, console, pipe
};

// What the system tells of a file. `device` and `identity` together tell
// one file from every other on the machine.
struct SystemFileStatus {
    uint64_t device;
    uint64_t identity;
    SystemFileKind kind;
    uint32_t mode;  // the permission bits, 07777
    uint32_t owner;
    uint32_t group;
    SystemOffset size;
};

constexpr uint32_t SYSTEM_ID_UNCHANGED = 0xFFFFFFFFu;

struct SystemCalls {
    int (*open)(const char* path, int flags, uint32_t mode);
    int (*close)(int fd);
    SystemCount (*read)(int fd, void* buffer, size_t count);
    SystemCount (*pread)(int fd, void* buffer, size_t count, SystemOffset position);
    SystemCount (*write)(int fd, const void* buffer, size_t count);
    SystemOffset (*seek)(int fd, SystemOffset offset, int whence);
    SystemCount (*copy_range)(int source_fd, int destination_fd, size_t count);
    int (*share_range)(int source_fd, SystemOffset source_offset, int destination_fd, SystemOffset destination_offset,
                       size_t count);
    int (*fstat)(int fd, SystemFileStatus* status);
    int (*stat)(const char* path, SystemFileStatus* status);
    int (*lstat)(const char* path, SystemFileStatus* status);
    int (*fchmod)(int fd, uint32_t mode);
    int (*fchown)(int fd, uint32_t owner, uint32_t group);
    int (*fsync)(int fd);
    int (*start_writeback)(int fd);
    int (*flock)(int fd, int operation);
    int (*unlink)(const char* path);
    int (*rename_replace)(const char* old_path, const char* new_path);
    int (*open_unnamed)(int directory, uint32_t mode);
    int (*link_unnamed)(int fd, int directory, const char* name);
    int (*link_descriptor)(int fd, int directory, const char* name);
    int (*duplicate_above)(int fd, int lowest);
    uint32_t (*creation_mask)(void);
    int (*hold_signals)(int hold);
    char* (*realpath)(const char* path, char* resolved);
    SystemCount (*program_file)(char* buffer, size_t size);
    void* (*malloc)(size_t size);
    void* (*malloc_aligned)(size_t alignment, size_t size);
    void (*free)(void* block);
    void* (*map_read_only)(int fd, SystemOffset offset, size_t length);
    int (*unmap)(void* address, size_t length);
    uint64_t (*random_seed)(void);
    SystemCount (*console_write)(const void* buffer, size_t count);
    int (*console_is_terminal)(void);
    SystemCount (*error_write)(const void* buffer, size_t count);
    int (*error_is_terminal)(void);
    int (*wait_key)(void);
    void (*exit)(int code);
    // Names in an open directory, and what the edits copy from file to file.
    int (*open_at)(int directory, const char* path, int flags, uint32_t mode);
    int (*stat_at)(int directory, const char* path, SystemFileStatus* status);
    int (*rename_at)(int directory, const char* old_name, const char* new_name);
    int (*unlink_at)(int directory, const char* name);
    int (*path_of)(int fd, char* buffer, size_t size);
    SystemCount (*list_attributes)(int fd, char* names, size_t size);
    SystemCount (*get_attribute)(int fd, const char* name, void* value, size_t size);
    int (*set_attribute)(int fd, const char* name, const void* value, size_t size);
    int (*pause_milliseconds)(uint32_t milliseconds);
    SystemCount (*program_image)(char* buffer, size_t size, uint64_t* device, uint64_t* identity);
    uint32_t (*user_id)(void);
    // The controlling terminal, and the requests to stop the program.
    int (*terminal_open)(void);
    int (*terminal_raw)(int fd, int enter);
    int (*terminal_size)(int fd, int* columns, int* rows);
    int (*resize_watch)(void (*on_resize)(void));
    int (*stop_requests_watch)(void (*on_stop)(int request));
    void (*stop_request_end)(int request);
    int (*ignore_file_size_limit)(void);
    int (*creators_at_once)(int directory);
};

extern SystemCalls system_calls;

// The table as the program starts with it, for tests that restore entries.
extern const SystemCalls default_system_calls;

}  // namespace bindle_internal

#endif
