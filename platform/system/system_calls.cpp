#include "system_calls.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#if __has_include(<linux/fs.h>)
#include <linux/fs.h>
#endif

namespace {

int call_open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

ssize_t call_copy_range(int source_fd, int destination_fd, size_t count) {
    return ::copy_file_range(source_fd, nullptr, destination_fd, nullptr, count, 0);
}

int call_share_range(int source_fd, off_t source_offset, int destination_fd, off_t destination_offset,
                     size_t count) {
#ifdef FICLONERANGE
    struct file_clone_range range;
    range.src_fd = source_fd;
    range.src_offset = static_cast<__u64>(source_offset);
    range.src_length = static_cast<__u64>(count);
    range.dest_offset = static_cast<__u64>(destination_offset);
    return ::ioctl(destination_fd, FICLONERANGE, &range);
#else
    (void)source_fd, (void)source_offset, (void)destination_fd, (void)destination_offset, (void)count;
    errno = EOPNOTSUPP;
    return -1;
#endif
}

int call_start_writeback(int fd) { return ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); }

int call_flock(int fd, int operation) {
    int result;
    do result = ::flock(fd, operation);
    while (result != 0 && errno == EINTR);
    return result;
}

int call_open_unnamed(const char* directory, mode_t mode) {
    return ::open(directory, O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
}

// A file without a name is reached through its descriptor's entry in /proc,
// which any process may link; linking the descriptor itself (AT_EMPTY_PATH)
// needs a privilege most programs lack, so it is only the second choice.
int call_link_unnamed(int fd, const char* path) {
    char entry[32];
    snprintf(entry, sizeof entry, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, entry, AT_FDCWD, path, AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno != ENOENT) return -1;
    return ::linkat(fd, "", AT_FDCWD, path, AT_EMPTY_PATH);
}

mode_t call_creation_mask(void) {
    mode_t mask = ::umask(077);
    ::umask(mask);
    return mask;
}

int call_hold_signals(int hold) {
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal_number : stop_signals) sigaddset(&signals, signal_number);
    return ::sigprocmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &signals, nullptr);
}

ssize_t call_console_write(const void* buffer, size_t count) { return ::write(STDOUT_FILENO, buffer, count); }

int call_console_is_terminal(void) { return ::isatty(STDOUT_FILENO); }

void* call_malloc_aligned(size_t alignment, size_t size) {
    void* block = nullptr;
    int error_number = ::posix_memalign(&block, alignment, size);
    if (error_number != 0) {
        errno = error_number;
        return nullptr;
    }
    return block;
}

// No keyboard until a program's start-up puts its own in place.
int call_no_key(void) { return 0; }

void call_exit(int code) { ::exit(code); }

}  // namespace

extern constexpr SystemCalls default_system_calls = {
    call_open,
    ::close,
    ::read,
    ::write,
    ::lseek,
    call_copy_range,
    call_share_range,
    ::fstat,
    ::stat,
    ::lstat,
    ::fchmod,
    ::fchown,
    ::fsync,
    call_start_writeback,
    call_flock,
    ::unlink,
    ::rename,
    call_open_unnamed,
    call_link_unnamed,
    call_creation_mask,
    call_hold_signals,
    ::realpath,
    ::readlink,
    ::malloc,
    call_malloc_aligned,
    ::free,
    call_console_write,
    call_console_is_terminal,
    call_no_key,
    call_exit,
};

SystemCalls system_calls = default_system_calls;

namespace {

char cleanup_path[PATH_MAX];
volatile sig_atomic_t cleanup_set = 0;

}  // namespace

void signal_cleanup_file(const char* path) {
    // The flag goes down before the path changes and up only after, so a
    // signal in between never sees half a path.
    cleanup_set = 0;
    if (!path) return;
    size_t length = 0;
    while (path[length] != '\0' && length < PATH_MAX - 1) {
        cleanup_path[length] = path[length];
        ++length;
    }
    cleanup_path[length] = '\0';
    cleanup_set = 1;
}

void signal_cleanup_run(void) {
    if (cleanup_set) ::unlink(cleanup_path);
    cleanup_set = 0;
}
