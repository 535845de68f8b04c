#include "system_calls.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/auxv.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>


inline namespace bindle {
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

// The system maps whole pages: the mapping begins at the page that holds
// the offset, and the caller gets the address of the offset's byte within
// it, from which call_unmap finds the page again.
size_t page_size() {
    static const size_t size = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

void* call_map_read_only(int fd, off_t offset, size_t length) {
    size_t before = static_cast<size_t>(offset) % page_size();
    void* address = ::mmap(nullptr, length + before, PROT_READ, MAP_SHARED, fd, offset - static_cast<off_t>(before));
    return address == MAP_FAILED ? nullptr : static_cast<char*>(address) + before;
}

int call_unmap(void* address, size_t length) {
    size_t before = reinterpret_cast<uintptr_t>(address) % page_size();
    return ::munmap(static_cast<char*>(address) - before, length + before);
}

// The kernel gives every process 16 random bytes at its start; each call
// mixes them with a counter, so that two tables of one process differ too.
uint64_t call_random_seed(void) {
    static uint64_t calls = 0;
    uint64_t seed = __atomic_add_fetch(&calls, 1, __ATOMIC_RELAXED) * 0x9E3779B97F4A7C15u;
    const unsigned char* random = reinterpret_cast<const unsigned char*>(::getauxval(AT_RANDOM));
    for (int i = 0; random && i < 16; ++i) seed = (seed ^ random[i]) * 0x100000001B3u;
    seed ^= reinterpret_cast<uintptr_t>(&seed);  // the stack's place, where addresses are random
    return seed;
}

// No keyboard until a program's start-up puts its own in place.
int call_no_key(void) { return 0; }

void call_exit(int code) { ::exit(code); }

}  // namespace

extern constexpr SystemCalls default_system_calls = {
    call_open,
    ::close,
    ::read,
    ::pread,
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
    call_map_read_only,
    call_unmap,
    call_random_seed,
    call_console_write,
    call_console_is_terminal,
    call_no_key,
    call_exit,
};

SystemCalls system_calls = default_system_calls;

}  // namespace bindle
