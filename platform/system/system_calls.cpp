// The system-call table on POSIX systems: Linux, where it is built and
// tested, and macOS and the BSDs, for which the calls that Linux alone has
// are left out by checks at build time and replaced by what those systems
// offer (or by a failure that the services fall back from).
#define _FILE_OFFSET_BITS 64  // 64-bit positions and sizes on 32-bit systems too

#include "system_calls.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/xattr.h>
#endif

// Offsets reach past 2 GiB on every system: the build defines
// _FILE_OFFSET_BITS=64, which 32-bit systems need.
static_assert(sizeof(off_t) == 8, "off_t is not 64 bits wide: build with -D_FILE_OFFSET_BITS=64");

#if defined(__linux__)
#include <link.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/vfs.h>
#ifndef FS_CASEFOLD_FL
#define FS_CASEFOLD_FL 0x40000000  // kernel headers older than the flag
#endif
#include <sys/auxv.h>
#include <sys/sysmacros.h>
#endif

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#elif defined(__FreeBSD__) || defined(__DragonFly__)
#include <sys/sysctl.h>
#include <sys/types.h>
#endif

#include "stop_signals.h"

#if defined(__linux__)
#include <sys/auxv.h>
#endif

inline namespace bindle_internal {
namespace {

int fail(int error_number) {
    errno = error_number;
    return -1;
}

int system_flags_of(int flags) {
    static const int access_flags[] = {O_RDONLY, O_WRONLY, O_RDWR, O_RDWR};
    int system_flags = access_flags[flags & SYSTEM_OPEN_ACCESS] | O_CLOEXEC;
    if (flags & SYSTEM_OPEN_CREATE) system_flags |= O_CREAT;
    if (flags & SYSTEM_OPEN_EXCLUSIVE) system_flags |= O_EXCL;
    if (flags & SYSTEM_OPEN_NO_FOLLOW) system_flags |= O_NOFOLLOW;
    if (flags & SYSTEM_OPEN_NO_WAIT) system_flags |= O_NONBLOCK;
    if (flags & SYSTEM_OPEN_DIRECTORY) system_flags |= O_DIRECTORY;
    return system_flags;
}

int at(int directory) { return directory == SYSTEM_CURRENT_DIRECTORY ? AT_FDCWD : directory; }

int call_open(const char* path, int flags, uint32_t mode) {
    return ::open(path, system_flags_of(flags), static_cast<mode_t>(mode));
}

// A directory that may be written and searched but not listed is still one
// to work in, where the system can open it for that alone.
int call_open_at(int directory, const char* path, int flags, uint32_t mode) {
    int fd = ::openat(at(directory), path, system_flags_of(flags), static_cast<mode_t>(mode));
#if defined(O_PATH)
    if (fd < 0 && errno == EACCES && (flags & SYSTEM_OPEN_DIRECTORY))
        fd = ::openat(at(directory), path, O_PATH | O_DIRECTORY | O_CLOEXEC);
#endif
    return fd;
}

SystemCount call_read(int fd, void* buffer, size_t count) { return ::read(fd, buffer, count); }

SystemCount call_pread(int fd, void* buffer, size_t count, SystemOffset position) {
    return ::pread(fd, buffer, count, static_cast<off_t>(position));
}

SystemCount call_write(int fd, const void* buffer, size_t count) { return ::write(fd, buffer, count); }

SystemOffset call_seek(int fd, SystemOffset offset, int whence) {
    static const int origins[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (whence < SYSTEM_SEEK_START || whence > SYSTEM_SEEK_END) return fail(EINVAL);
    return ::lseek(fd, static_cast<off_t>(offset), origins[whence]);
}

SystemCount call_copy_range(int source_fd, int destination_fd, size_t count) {
#if defined(__linux__) || (defined(__FreeBSD__) && __FreeBSD__ >= 13)
    return ::copy_file_range(source_fd, nullptr, destination_fd, nullptr, count, 0);
#else
    (void)source_fd, (void)destination_fd, (void)count;
    return fail(ENOSYS);
#endif
}

int call_share_range(int source_fd, SystemOffset source_offset, int destination_fd, SystemOffset destination_offset,
                     size_t count) {
#if defined(FICLONERANGE)
    struct file_clone_range range;
    range.src_fd = source_fd;
    range.src_offset = static_cast<__u64>(source_offset);
    range.src_length = static_cast<__u64>(count);
    range.dest_offset = static_cast<__u64>(destination_offset);
    return ::ioctl(destination_fd, FICLONERANGE, &range);
#else
    (void)source_fd, (void)source_offset, (void)destination_fd, (void)destination_offset, (void)count;
    return fail(EOPNOTSUPP);
#endif
}

void status_from(const struct stat& system_status, SystemFileStatus* status) {
    status->device = static_cast<uint64_t>(system_status.st_dev);
    status->identity = static_cast<uint64_t>(system_status.st_ino);
    status->kind = S_ISREG(system_status.st_mode)   ? SYSTEM_FILE_REGULAR
                   : S_ISDIR(system_status.st_mode) ? SYSTEM_FILE_DIRECTORY
                   : S_ISLNK(system_status.st_mode) ? SYSTEM_FILE_LINK
                                                    : SYSTEM_FILE_OTHER;
    status->mode = static_cast<uint32_t>(system_status.st_mode & 07777);
    status->owner = static_cast<uint32_t>(system_status.st_uid);
    status->group = static_cast<uint32_t>(system_status.st_gid);
    status->size = static_cast<SystemOffset>(system_status.st_size);
}

int call_fstat(int fd, SystemFileStatus* status) {
    struct stat system_status;
    if (::fstat(fd, &system_status) != 0) return -1;
    status_from(system_status, status);
    return 0;
}

int call_stat(const char* path, SystemFileStatus* status) {
    struct stat system_status;
    if (::stat(path, &system_status) != 0) return -1;
    status_from(system_status, status);
    return 0;
}

int call_lstat(const char* path, SystemFileStatus* status) {
    struct stat system_status;
    if (::lstat(path, &system_status) != 0) return -1;
    status_from(system_status, status);
    return 0;
}

int call_stat_at(int directory, const char* path, SystemFileStatus* status) {
    struct stat system_status;
    if (::fstatat(at(directory), path, &system_status, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    status_from(system_status, status);
    return 0;
}

int call_rename_at(int directory, const char* old_name, const char* new_name) {
    return ::renameat(at(directory), old_name, at(directory), new_name);
}

int call_unlink_at(int directory, const char* name) { return ::unlinkat(at(directory), name, 0); }

// Linux shows the path of every descriptor in /proc; macOS tells it through
// fcntl; elsewhere the caller finds it another way.
int call_path_of(int fd, char* buffer, size_t size) {
#if defined(__linux__)
    char entry[32];
    snprintf(entry, sizeof entry, "/proc/self/fd/%d", fd);
    ssize_t length = ::readlink(entry, buffer, size);
    if (length < 0) return fail(errno == ENOENT ? ENOSYS : errno);
    if (static_cast<size_t>(length) >= size) return fail(ENAMETOOLONG);
    buffer[length] = '\0';
    return 0;
#elif defined(__APPLE__)
    char found[PATH_MAX];
    if (::fcntl(fd, F_GETPATH, found) == -1) return -1;
    if (strlen(found) >= size) return fail(ENAMETOOLONG);
    memcpy(buffer, found, strlen(found) + 1);
    return 0;
#else
    (void)fd, (void)buffer, (void)size;
    return fail(ENOSYS);
#endif
}

#if defined(__linux__)
SystemCount call_list_attributes(int fd, char* names, size_t size) { return ::flistxattr(fd, names, size); }
SystemCount call_get_attribute(int fd, const char* name, void* value, size_t size) {
    return ::fgetxattr(fd, name, value, size);
}
int call_set_attribute(int fd, const char* name, const void* value, size_t size) {
    return ::fsetxattr(fd, name, value, size, 0);
}
#else
SystemCount call_list_attributes(int, char*, size_t) { return fail(ENOTSUP); }
SystemCount call_get_attribute(int, const char*, void*, size_t) { return fail(ENOTSUP); }
int call_set_attribute(int, const char*, const void*, size_t) { return fail(ENOTSUP); }
#endif

int call_pause_milliseconds(uint32_t milliseconds) {
    struct timespec wait = {static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (::nanosleep(&wait, &wait) != 0)
        if (errno != EINTR) return -1;
    return 0;
}

int call_fchmod(int fd, uint32_t mode) { return ::fchmod(fd, static_cast<mode_t>(mode)); }

int call_fchown(int fd, uint32_t owner, uint32_t group) {
    uid_t user = owner == SYSTEM_ID_UNCHANGED ? static_cast<uid_t>(-1) : static_cast<uid_t>(owner);
    gid_t team = group == SYSTEM_ID_UNCHANGED ? static_cast<gid_t>(-1) : static_cast<gid_t>(group);
    return ::fchown(fd, user, team);
}

// Linux starts the writes of a range at once; elsewhere the system starts
// them by itself, and the flush still makes the data durable.
int call_start_writeback(int fd) {
#if defined(__linux__)
    return ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#else
    return ::fcntl(fd, F_GETFD) == -1 ? -1 : 0;
#endif
}

int call_flock(int fd, int operation) {
    static const int operations[] = {0, LOCK_SH, LOCK_EX, LOCK_UN};
    int kind = operation & ~SYSTEM_LOCK_NO_WAIT;
    if (kind < SYSTEM_LOCK_SHARED || kind > SYSTEM_LOCK_UNLOCK) return fail(EINVAL);
    int system_operation = operations[kind] | ((operation & SYSTEM_LOCK_NO_WAIT) ? LOCK_NB : 0);
    int result;
    do result = ::flock(fd, system_operation);
    while (result != 0 && errno == EINTR);
    return result;
}

// Files without a name are Linux's (O_TMPFILE); elsewhere the services make
// named temporary files.
int call_open_unnamed(int directory, uint32_t mode) {
#if defined(O_TMPFILE)
    return ::openat(at(directory), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, static_cast<mode_t>(mode));
#else
    (void)directory, (void)mode;
    return fail(EOPNOTSUPP);
#endif
}

// A file without a name is reached through its descriptor's entry in /proc,
// which any process may link.
int call_link_unnamed(int fd, int directory, const char* name) {
    char entry[32];
    snprintf(entry, sizeof entry, "/proc/self/fd/%d", fd);
    return ::linkat(AT_FDCWD, entry, at(directory), name, AT_SYMLINK_FOLLOW);
}

// Linking the descriptor itself looks up no path in /proc: the cheaper way,
// where the kernel allows it.
int call_link_descriptor(int fd, int directory, const char* name) {
#if defined(AT_EMPTY_PATH)
    return ::linkat(fd, "", at(directory), name, AT_EMPTY_PATH);
#else
    (void)fd, (void)directory, (void)name;
    return fail(EOPNOTSUPP);
#endif
}

int call_duplicate_above(int fd, int lowest) { return ::fcntl(fd, F_DUPFD_CLOEXEC, lowest); }

uint32_t call_user_id(void) { return static_cast<uint32_t>(::geteuid()); }

uint32_t call_creation_mask(void) {
    mode_t mask = ::umask(077);
    ::umask(mask);
    return static_cast<uint32_t>(mask);
}

#if defined(__linux__)
// The file systems that make files in one directory sooner from two threads
// than from one, each thread linking while the other makes and writes: for
// 65,535 files of 100 bytes, ext4 in 0.6 of the time and tmpfs in 0.55; XFS
// took longer side by side, and Btrfs about as long.
const unsigned long side_by_side_file_systems[] = {
    0xEF53,      // ext2, ext3, ext4
    0x01021994,  // tmpfs
};

bool makes_files_side_by_side(int fd) {
    struct statfs facts;
    if (::fstatfs(fd, &facts) != 0) return false;
    bool listed = false;
    for (unsigned long kind : side_by_side_file_systems) listed = listed || static_cast<unsigned long>(facts.f_type) == kind;
    // A directory that folds case makes two names one file, and which of two
    // members stays would depend on which thread came first.
    int flags = 0;
    return listed && !(::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL));
}
#endif

int call_creators_at_once(int directory) {
#if defined(__linux__)
    cpu_set_t allowed;
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 2) return 1;
    int fd = directory == SYSTEM_CURRENT_DIRECTORY ? ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC) : directory;
    if (fd < 0) return 1;
    bool side_by_side = makes_files_side_by_side(fd);
    if (fd != directory) ::close(fd);
    return side_by_side ? 2 : 1;
#else
    (void)directory;
    return 1;
#endif
}

int call_hold_signals(int hold) {
    sigset_t signals;
    sigemptyset(&signals);
    for (int signal_number : stop_signals) sigaddset(&signals, signal_number);
    return ::sigprocmask(hold ? SIG_BLOCK : SIG_UNBLOCK, &signals, nullptr);
}

#if defined(__linux__)
// Of the objects the loader lists, the first is the program itself: whether
// it names a loader (PT_INTERP), and an address inside its first loaded
// segment.
struct ProgramImage {
    bool names_loader;
    uintptr_t address;
};

int first_object(struct dl_phdr_info* info, size_t, void* data) {
    ProgramImage* image = static_cast<ProgramImage*>(data);
    for (size_t i = info->dlpi_phnum; i-- > 0;) {
        if (info->dlpi_phdr[i].p_type == PT_INTERP) image->names_loader = true;
        if (info->dlpi_phdr[i].p_type == PT_LOAD) image->address = info->dlpi_addr + info->dlpi_phdr[i].p_vaddr;
    }
    return 1;
}

// One line of /proc/self/maps: "START-END PERMS OFFSET MAJOR:MINOR INODE
// PATH", the numbers hexadecimal but the inode. Whether it maps the
// address; then its path (the rest of the line, or empty), device and inode.
bool maps_line_holds(char* line, uintptr_t address, char** path, uint64_t* device, uint64_t* identity) {
    char* at = line;
    unsigned long long start = strtoull(at, &at, 16);
    if (*at++ != '-') return false;
    unsigned long long end = strtoull(at, &at, 16);
    if (address < start || address >= end) return false;
    for (int field = 0; field < 2; ++field) {  // the permissions and the offset
        while (*at == ' ') ++at;
        while (*at && *at != ' ') ++at;
    }
    unsigned long major = strtoul(at, &at, 16);
    if (*at++ != ':') return false;
    unsigned long minor = strtoul(at, &at, 16);
    *identity = strtoull(at, &at, 10);
    *device = static_cast<uint64_t>(makedev(major, minor));
    while (*at == ' ') ++at;
    char* newline = strchr(at, '\n');
    if (newline) *newline = '\0';
    *path = at;
    return true;
}
#endif

// The program's image where the loader, started as the program, mapped it.
// A program that names a loader and was started as usual runs with that
// loader's address in the auxiliary vector (AT_BASE); started as the
// loader's argument, the system started the loader alone, and AT_BASE is 0.
// The program is the loader's first object, and its file the one
// /proc/self/maps shows at that object's address.
SystemCount call_program_image(char* buffer, size_t size, uint64_t* device, uint64_t* identity) {
#if defined(__linux__)
    ProgramImage image = {false, 0};
    ::dl_iterate_phdr(first_object, &image);
    if (!image.names_loader || ::getauxval(AT_BASE) != 0 || image.address == 0) return 0;
    FILE* maps = ::fopen("/proc/self/maps", "re");
    if (!maps) return -1;
    char* line = nullptr;
    size_t capacity = 0;
    SystemCount result = fail(ENOENT);
    char* path = nullptr;
    while (::getline(&line, &capacity, maps) > 0)
        if (maps_line_holds(line, image.address, &path, device, identity)) break;
    // A removed file is shown with " (deleted)" behind its old path, which
    // may now name another file: no path at all then.
    const char deleted[] = " (deleted)";
    size_t length = path ? strlen(path) : 0;
    bool removed = length >= sizeof deleted - 1 && strcmp(path + length - (sizeof deleted - 1), deleted) == 0;
    if (path && path[0] == '/' && !removed) {
        size_t given = length < size ? length : size;
        memcpy(buffer, path, given);
        result = static_cast<SystemCount>(given);
    }
    ::free(line);
    ::fclose(maps);
    return result;
#else
    (void)buffer;
    (void)size;
    (void)device;
    (void)identity;
    return 0;
#endif
}

// Where each system tells the path of the running program's file: Linux
// (and NetBSD) through a link in /proc, macOS by a call of its loader,
// FreeBSD by sysctl.
SystemCount call_program_file(char* buffer, size_t size) {
#if defined(__APPLE__)
    char found[PATH_MAX];
    uint32_t found_size = sizeof found;
    char resolved[PATH_MAX];
    if (_NSGetExecutablePath(found, &found_size) != 0) return fail(ENAMETOOLONG);
    if (!::realpath(found, resolved)) return -1;
    size_t length = strlen(resolved);
    size_t given = length < size ? length : size;
    memcpy(buffer, resolved, given);
    return static_cast<SystemCount>(given);
#elif defined(__FreeBSD__) || defined(__DragonFly__)
    int name[] = {CTL_KERN, KERN_PROC, KERN_PROC_PATHNAME, -1};
    char found[PATH_MAX];
    size_t found_size = sizeof found;
    if (::sysctl(name, 4, found, &found_size, nullptr, 0) != 0) return -1;
    size_t length = strnlen(found, found_size);
    size_t given = length < size ? length : size;
    memcpy(buffer, found, given);
    return static_cast<SystemCount>(given);
#elif defined(__NetBSD__)
    return ::readlink("/proc/curproc/exe", buffer, size);
#else
    return ::readlink("/proc/self/exe", buffer, size);
#endif
}

// Standard output and error may have been handed down in non-blocking mode
// (some parents give their children such pipes): a write that would wait
// then fails with EAGAIN, and is tried again once the descriptor can take
// more, as a blocking write would have waited.
SystemCount write_waiting(int fd, const void* buffer, size_t count) {
    for (;;) {
        SystemCount written = ::write(fd, buffer, count);
        if (written >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return written;
        struct pollfd ready = {fd, POLLOUT, 0};
        if (::poll(&ready, 1, -1) < 0 && errno != EINTR) return -1;
    }
}

SystemCount call_console_write(const void* buffer, size_t count) { return write_waiting(STDOUT_FILENO, buffer, count); }

int call_console_is_terminal(void) { return ::isatty(STDOUT_FILENO); }

SystemCount call_error_write(const void* buffer, size_t count) { return write_waiting(STDERR_FILENO, buffer, count); }

int call_error_is_terminal(void) { return ::isatty(STDERR_FILENO); }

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
// Asked each time: a function-local static would need the C++ runtime's
// guard calls, which a C program linking the static reader does not have.
size_t page_size() {
    return static_cast<size_t>(::sysconf(_SC_PAGESIZE));
}

void* call_map_read_only(int fd, SystemOffset offset, size_t length) {
    size_t before = static_cast<size_t>(offset % static_cast<SystemOffset>(page_size()));
    void* address = ::mmap(nullptr, length + before, PROT_READ, MAP_SHARED, fd, static_cast<off_t>(offset) - before);
    return address == MAP_FAILED ? nullptr : static_cast<char*>(address) + before;
}

int call_unmap(void* address, size_t length) {
    size_t before = reinterpret_cast<uintptr_t>(address) % page_size();
    return ::munmap(static_cast<char*>(address) - before, length + before);
}

// Linux gives every process 16 random bytes at its start, macOS and the
// BSDs a generator that never fails; each call mixes in a counter and an
// address, so that two tables of one process differ too.
uint64_t call_random_seed(void) {
    static uint64_t calls = 0;
    uint64_t seed = __atomic_add_fetch(&calls, 1, __ATOMIC_RELAXED) * 0x9E3779B97F4A7C15u;
#if defined(__linux__)
    const unsigned char* random = reinterpret_cast<const unsigned char*>(::getauxval(AT_RANDOM));
    for (int i = 0; random && i < 16; ++i) seed = (seed ^ random[i]) * 0x100000001B3u;
#elif defined(__APPLE__) || defined(__FreeBSD__) || defined(__OpenBSD__) || defined(__NetBSD__) || defined(__DragonFly__)
    seed ^= static_cast<uint64_t>(::arc4random()) << 32 | ::arc4random();
#endif
    seed ^= reinterpret_cast<uintptr_t>(&seed);  // the stack's place, where addresses are random
    return seed * 0xBF58476D1CE4E5B9u;
}

// No keyboard until a program's start-up puts its own in place.
int call_no_key(void) { return 0; }

void call_exit(int code) { ::exit(code); }

// The controlling terminal by its own name, whatever the standard
// descriptors are: a key wait works with input and output in files.
int call_terminal_open(void) {
    int fd = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 && !::isatty(fd)) {
        ::close(fd);
        return fail(ENOTTY);
    }
    return fd;
}

// The mode the terminal had before raw mode, which leaving puts back.
struct termios terminal_mode_found;

int call_terminal_raw(int fd, int enter) {
    if (!enter) return ::tcsetattr(fd, TCSANOW, &terminal_mode_found);
    struct termios mode;
    if (::tcgetattr(fd, &mode) != 0) return -1;
    terminal_mode_found = mode;
    mode.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG | IEXTEN));
    mode.c_iflag &= static_cast<tcflag_t>(~(IXON | ICRNL));
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    return ::tcsetattr(fd, TCSANOW, &mode);
}

int call_terminal_size(int fd, int* columns, int* rows) {
    struct winsize size = {};
    if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return -1;
    if (size.ws_col == 0 || size.ws_row == 0) return fail(EINVAL);
    *columns = size.ws_col;
    *rows = size.ws_row;
    return 0;
}

// The routine that follows size changes, and the handler of SIGWINCH it
// replaced.
void (*resize_routine)(void) = nullptr;
struct sigaction resize_previous;
bool resize_watched = false;

void on_window_change(int) { resize_routine(); }

int call_resize_watch(void (*on_resize)(void)) {
    if (!on_resize) {
        if (!resize_watched) return 0;
        resize_watched = false;
        return ::sigaction(SIGWINCH, &resize_previous, nullptr);
    }
    resize_routine = on_resize;
    if (resize_watched) return 0;
    // Without SA_RESTART, so that SIGWINCH interrupts a blocking read.
    struct sigaction action = {};
    action.sa_handler = on_window_change;
    sigemptyset(&action.sa_mask);
    if (::sigaction(SIGWINCH, &action, &resize_previous) != 0) return -1;
    resize_watched = true;
    return 0;
}

// The routine is the handler of every stop signal itself: the number it is
// given is the signal's.
int call_stop_requests_watch(void (*on_stop)(int request)) {
    int result = 0;
    for (int signal_number : stop_signals) {
        struct sigaction current;
        if (::sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
        struct sigaction action = {};
        action.sa_handler = on_stop;
        sigemptyset(&action.sa_mask);
        // Every one of them is held while one is handled, so the routine runs once.
        for (int other : stop_signals) sigaddset(&action.sa_mask, other);
        if (::sigaction(signal_number, &action, nullptr) != 0) result = -1;
    }
    return result;
}

// Ends the program as the signal does by default; the signal is blocked
// while its handler runs, so it arrives once the mask lets it through.
void call_stop_request_end(int request) {
    ::signal(request, SIG_DFL);
    sigset_t just_this;
    sigemptyset(&just_this);
    sigaddset(&just_this, request);
    ::raise(request);
    ::sigprocmask(SIG_UNBLOCK, &just_this, nullptr);
}

// A file-size limit must show as a failed write, not kill the program.
int call_ignore_file_size_limit(void) { return ::signal(SIGXFSZ, SIG_IGN) == SIG_ERR ? -1 : 0; }

}  // namespace

extern constexpr SystemCalls default_system_calls = {
    call_open,
    ::close,
    call_read,
    call_pread,
    call_write,
    call_seek,
    call_copy_range,
    call_share_range,
    call_fstat,
    call_stat,
    call_lstat,
    call_fchmod,
    call_fchown,
    ::fsync,
    call_start_writeback,
    call_flock,
    ::unlink,
    ::rename,
    call_open_unnamed,
    call_link_unnamed,
    call_link_descriptor,
    call_duplicate_above,
    call_creation_mask,
    call_hold_signals,
    ::realpath,
    call_program_file,
    ::malloc,
    call_malloc_aligned,
    ::free,
    call_map_read_only,
    call_unmap,
    call_random_seed,
    call_console_write,
    call_console_is_terminal,
    call_error_write,
    call_error_is_terminal,
    call_no_key,
    call_exit,
    call_open_at,
    call_stat_at,
    call_rename_at,
    call_unlink_at,
    call_path_of,
    call_list_attributes,
    call_get_attribute,
    call_set_attribute,
    call_pause_milliseconds,
    call_program_image,
    call_user_id,
    call_terminal_open,
    call_terminal_raw,
    call_terminal_size,
    call_resize_watch,
    call_stop_requests_watch,
    call_stop_request_end,
    call_ignore_file_size_limit,
    call_creators_at_once,
};

SystemCalls system_calls = default_system_calls;

}  // namespace bindle_internal
