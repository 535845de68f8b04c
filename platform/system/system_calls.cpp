#include "system_calls.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/xattr.h>
#endif


namespace {

int call_open(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

ssize_t call_copy_range(int source_fd, int destination_fd, size_t count) {
    return ::copy_file_range(source_fd, nullptr, destination_fd, nullptr, count, 0);
}

int call_start_writeback(int fd) { return ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE); }

int call_flock(int fd, int operation) {
    int result;
    do result = ::flock(fd, operation);
    while (result != 0 && errno == EINTR);
    return result;
}

int call_open_unnamed(int directory, mode_t mode) {
    return ::openat(directory, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
}

// A file without a name is reached through its descriptor's entry in /proc,
// which any process may link; linking the descriptor itself (AT_EMPTY_PATH)
// needs a privilege most programs lack, so it is only the second choice.
int call_link_unnamed(int fd, int directory, const char* name) {
    char entry[32];
    snprintf(entry, sizeof entry, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, entry, directory, name, AT_SYMLINK_FOLLOW) == 0) return 0;
    if (errno != ENOENT) return -1;
    return ::linkat(fd, "", directory, name, AT_EMPTY_PATH);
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

int call_open_at(int directory, const char* path, int flags, mode_t mode) {
    return ::openat(directory, path, flags, mode);
}

int call_stat_at(int directory, const char* path, struct stat* status) {
    return ::fstatat(directory, path, status, AT_SYMLINK_NOFOLLOW);
}

int call_rename_at(int directory, const char* old_name, const char* new_name) {
    return ::renameat(directory, old_name, directory, new_name);
}

int call_unlink_at(int directory, const char* name) { return ::unlinkat(directory, name, 0); }

// Linux shows the path of every descriptor in /proc; macOS tells it through
// fcntl; elsewhere the caller finds it another way.
int call_path_of(int fd, char* buffer, size_t size) {
#if defined(__linux__)
    char entry[32];
    snprintf(entry, sizeof entry, "/proc/self/fd/%d", fd);
    ssize_t length = ::readlink(entry, buffer, size);
    if (length < 0) return errno == ENOENT ? (errno = ENOSYS, -1) : -1;
    if (static_cast<size_t>(length) >= size) {
        errno = ENAMETOOLONG;
        return -1;
    }
    buffer[length] = '\0';
    return 0;
#elif defined(__APPLE__)
    if (size < PATH_MAX) {
        errno = ENAMETOOLONG;
        return -1;
    }
    return ::fcntl(fd, F_GETPATH, buffer) == -1 ? -1 : 0;
#else
    (void)fd, (void)buffer, (void)size;
    errno = ENOSYS;
    return -1;
#endif
}

#if defined(__linux__)
ssize_t call_list_attributes(int fd, char* names, size_t size) { return ::flistxattr(fd, names, size); }
ssize_t call_get_attribute(int fd, const char* name, void* value, size_t size) {
    return ::fgetxattr(fd, name, value, size);
}
int call_set_attribute(int fd, const char* name, const void* value, size_t size) {
    return ::fsetxattr(fd, name, value, size, 0);
}
#else
ssize_t call_list_attributes(int, char*, size_t) { return errno = ENOTSUP, -1; }
ssize_t call_get_attribute(int, const char*, void*, size_t) { return errno = ENOTSUP, -1; }
int call_set_attribute(int, const char*, const void*, size_t) { return errno = ENOTSUP, -1; }
#endif

int call_pause_milliseconds(unsigned milliseconds) {
    struct timespec wait = {static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (::nanosleep(&wait, &wait) != 0)
        if (errno != EINTR) return -1;
    return 0;
}

}  // namespace

extern constexpr SystemCalls default_system_calls = {
    call_open,
    ::close,
    ::read,
    ::write,
    ::lseek,
    call_copy_range,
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
    call_open_at,
    call_stat_at,
    call_rename_at,
    call_unlink_at,
    call_path_of,
    ::pread,
    call_list_attributes,
    call_get_attribute,
    call_set_attribute,
    call_pause_milliseconds,
};

SystemCalls system_calls = default_system_calls;

namespace {

char cleanup_name[PATH_MAX];
int cleanup_directory = AT_FDCWD;
volatile sig_atomic_t cleanup_set = 0;

}  // namespace

void signal_cleanup_file(int directory, const char* name) {
    // The flag goes down before the name changes and up only after, so a
    // signal in between never sees half a name.
    cleanup_set = 0;
    if (!name) return;
    size_t length = 0;
    while (name[length] != '\0' && length < PATH_MAX - 1) {
        cleanup_name[length] = name[length];
        ++length;
    }
    cleanup_name[length] = '\0';
    cleanup_directory = directory;
    cleanup_set = 1;
}

void signal_cleanup_run(void) {
    if (cleanup_set) ::unlinkat(cleanup_directory, cleanup_name, 0);
    cleanup_set = 0;
}
