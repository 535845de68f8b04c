#include "file_services.h"

#include <errno.h>
#include <limits.h>
#include <string.h>

#include "own_program.h"
#include "system_calls.h"

inline namespace bindle_internal {

namespace {

const uint32_t largest_count = 0x7FFFFFFFu;

ServiceResult last_failure() { return service_failure(errno); }

// Turns a new descriptor into a handle. Handles fit in 16 bits and are never
// those of standard input, output and error: a descriptor of 0 to 2 (one of
// them was closed) is moved above them, one outside 3..65535 is refused.
ServiceResult handle_from_descriptor(int fd) {
    if (fd < 0) return last_failure();
    if (fd <= 2) {
        int moved = system_calls.duplicate_above(fd, 3);
        system_calls.close(fd);
        if (moved < 0) return last_failure();
        fd = moved;
    }
    if (fd > 0xFFFF) {
        system_calls.close(fd);
        return service_failure(EMFILE);
    }
    return fd;
}

// A full disk and a file-size limit end a transfer early; other errors fail.
bool ends_early(int error_number) { return error_number == ENOSPC || error_number == EFBIG; }

bool kernel_cannot_copy(int error_number) {
    return error_number == ENOSYS || error_number == EXDEV || error_number == EINVAL ||
           error_number == EOPNOTSUPP || error_number == EBADF;
}

// What the system says where a file system cannot share the blocks asked
// for: no such call, not this file system, two file systems, blocks that do
// not line up, a file not open for it, a sandbox that refuses the call
// (EPERM), a file in use as swap (ETXTBSY). A copy is the answer to each,
// and fails itself where it must.
bool cannot_share(int error_number) {
    return error_number == EOPNOTSUPP || error_number == ENOTTY || error_number == ENOSYS || error_number == EXDEV ||
           error_number == EINVAL || error_number == EBADF || error_number == EPERM || error_number == ETXTBSY;
}

// Copies through memory where the kernel cannot copy from file to file. The
// block is taken for the copy and given back after it, so that a program
// that never copies carries none. Where memory has run out, a small block on
// the stack still copies, more slowly.
const uint32_t copy_block_size = 1u << 20;
const uint32_t copy_stack_block_size = 4096;

ServiceResult copy_through_memory(uint16_t destination, uint16_t source, uint32_t count) {
    uint32_t block_size = count < copy_block_size ? count : copy_block_size;
    char* taken = static_cast<char*>(system_calls.malloc(block_size));
    char stack_block[copy_stack_block_size];
    char* block = taken;
    if (!taken) {
        block = stack_block;
        if (block_size > copy_stack_block_size) block_size = copy_stack_block_size;
    }
    uint32_t done = 0;
    ServiceResult result = 0;
    while (done < count) {
        uint32_t chunk = count - done < block_size ? count - done : block_size;
        ServiceResult got = file_read(source, block, chunk);
        if (got <= 0) {
            result = got;
            break;
        }
        ServiceResult put = file_write(destination, block, static_cast<uint32_t>(got));
        if (put < 0) {
            result = put;
            break;
        }
        done += static_cast<uint32_t>(put);
        if (put != got || static_cast<uint32_t>(got) != chunk) break;
    }
    if (taken) system_calls.free(taken);
    return result < 0 ? result : static_cast<ServiceResult>(done);
}

// A regular file's length is its size as the look at it gave it; past 2 GiB
// it fails as a seek there would. Other files are measured by seeking, where
// there is a handle to seek.
void facts_from_status(int fd, const SystemFileStatus& status, FileFacts* facts) {
    static const FileKind kinds[] = {FILE_KIND_REGULAR, FILE_KIND_DIRECTORY, FILE_KIND_LINK, FILE_KIND_OTHER};
    facts->device = status.device;
    facts->inode = status.identity;
    facts->kind = kinds[status.kind];
    facts->mode = status.mode;
    facts->owner = status.owner;
    facts->group = status.group;
    if (facts->kind != FILE_KIND_REGULAR)
        facts->length = fd >= 0 ? file_length(static_cast<uint16_t>(fd)) : service_failure(FILE_NOT_REGULAR);
    else if (status.size > static_cast<SystemOffset>(largest_count))
        facts->length = service_failure(EOVERFLOW);
    else
        facts->length = static_cast<ServiceResult>(status.size);
}

const int access_flags[] = {SYSTEM_OPEN_READ, SYSTEM_OPEN_WRITE, SYSTEM_OPEN_READ_WRITE};

// The system's name for a directory handle: 0 is the current directory.
int directory_fd(uint16_t directory) { return directory == 0 ? static_cast<int>(SYSTEM_CURRENT_DIRECTORY) : directory; }

// For open_checked: the name is a path of its own, not one in a directory.
const int by_path = -1;

// Opens with the flags (in the directory, or as a path of its own), refusing
// a directory and, when regular_only, anything but a regular file; fills the
// facts of what was opened.
ServiceResult open_checked(int directory, const char* name, int flags, bool regular_only, FileFacts* facts) {
    int fd = directory == by_path ? system_calls.open(name, flags, 0) : system_calls.open_at(directory, name, flags, 0);
    if (fd < 0) return last_failure();
    SystemFileStatus status;
    int error_number = 0;
    if (system_calls.fstat(fd, &status) != 0)
        error_number = errno;
    else if (status.kind == SYSTEM_FILE_DIRECTORY)
        error_number = regular_only ? FILE_NOT_REGULAR : EISDIR;
    else if (regular_only && status.kind != SYSTEM_FILE_REGULAR)
        error_number = FILE_NOT_REGULAR;
    if (error_number != 0) {
        system_calls.close(fd);
        return service_failure(error_number);
    }
    ServiceResult handle = handle_from_descriptor(fd);
    if (handle >= 0 && facts) facts_from_status(service_handle(handle), status, facts);
    return handle;
}

// Opens the path only if it is a regular file, and never waits doing so: a
// device is not even opened, since opening one may act on it (a tape
// rewinds, a modem hangs up); O_NONBLOCK keeps a FIFO that appears in the
// meantime from holding the open up, and means nothing for a regular file.
// Unless follow, a link at the path's last name gives FILE_IS_LINK, and one
// put in the file's place since the look is not followed either.
ServiceResult open_regular_by_path(const char* name, uint8_t mode, FileFacts* facts, bool follow) {
    if (mode > FILE_MODE_READ_WRITE) return service_failure(EINVAL);
    SystemFileStatus status;
    if ((follow ? system_calls.stat(name, &status) : system_calls.lstat(name, &status)) != 0) return last_failure();
    if (status.kind == SYSTEM_FILE_LINK) return service_failure(FILE_IS_LINK);
    if (status.kind != SYSTEM_FILE_REGULAR) return service_failure(FILE_NOT_REGULAR);
    int flags = access_flags[mode] | SYSTEM_OPEN_NO_WAIT | (follow ? 0 : SYSTEM_OPEN_NO_FOLLOW);
    return open_checked(by_path, name, flags, true, facts);
}

// Reads until count bytes are in or the file ends, reading again after a
// signal: read(destination, wanted, done) is one system read of the part
// still wanted, done bytes in.
template <typename Read>
ServiceResult read_whole(void* buffer, uint32_t count, Read read) {
    uint32_t done = 0;
    while (done < count) {
        SystemCount got = read(static_cast<char*>(buffer) + done, count - done, done);
        if (got < 0) {
            if (errno == EINTR) continue;
            return last_failure();
        }
        if (got == 0) break;
        done += static_cast<uint32_t>(got);
    }
    return static_cast<ServiceResult>(done);
}

}  // namespace

ServiceResult file_open(const char* name, uint8_t mode) { return file_open_facts(name, mode, nullptr); }

ServiceResult file_open_facts(const char* name, uint8_t mode, FileFacts* facts) {
    if (mode > FILE_MODE_READ_WRITE) return service_failure(EINVAL);
    return open_checked(by_path, name, access_flags[mode], false, facts);
}

ServiceResult file_open_regular(const char* name, uint8_t mode, FileFacts* facts) {
    return open_regular_by_path(name, mode, facts, true);
}

ServiceResult file_open_regular_unfollowed(const char* name, uint8_t mode, FileFacts* facts) {
    return open_regular_by_path(name, mode, facts, false);
}

bool file_planted_by_another(const FileFacts& file, const FileFacts& directory) {
    const uint32_t shared = 01002;  // sticky, and writable by every user
    if ((directory.mode & shared) != shared) return false;
    uint32_t user = system_calls.user_id();
    return file.owner != user && file.owner != directory.owner;
}

ServiceResult file_open_in(uint16_t directory, const char* name, uint8_t mode, FileFacts* facts) {
    if (mode > FILE_MODE_READ_WRITE) return service_failure(EINVAL);
    SystemFileStatus status;
    if (system_calls.stat_at(directory_fd(directory), name, &status) != 0) return last_failure();
    if (status.kind != SYSTEM_FILE_REGULAR) return service_failure(FILE_NOT_REGULAR);
    // Not following links: a link put in the file's place since the look is
    // refused.
    ServiceResult opened = open_checked(directory_fd(directory), name,
                                        access_flags[mode] | SYSTEM_OPEN_NO_WAIT | SYSTEM_OPEN_NO_FOLLOW, true, facts);
    if (opened < 0 && service_error(opened) == ELOOP) return service_failure(FILE_NOT_REGULAR);
    return opened;
}

ServiceResult file_name_facts_in(uint16_t directory, const char* name, FileFacts* facts) {
    SystemFileStatus status;
    if (system_calls.stat_at(directory_fd(directory), name, &status) != 0) return last_failure();
    facts_from_status(-1, status, facts);
    return 0;
}

ServiceResult file_open_directory(const char* path) {
    const char* name = path[0] ? path : ".";
    return handle_from_descriptor(
        system_calls.open_at(SYSTEM_CURRENT_DIRECTORY, name, SYSTEM_OPEN_READ | SYSTEM_OPEN_DIRECTORY, 0));
}

ServiceResult file_path_of(uint16_t handle, char* path, size_t size) {
    return system_calls.path_of(handle, path, size) == 0 ? 0 : last_failure();
}

void file_pause(uint32_t milliseconds) { system_calls.pause_milliseconds(milliseconds); }

ServiceResult file_facts(uint16_t handle, FileFacts* facts) {
    SystemFileStatus status;
    if (system_calls.fstat(handle, &status) != 0) return last_failure();
    facts_from_status(handle, status, facts);
    return 0;
}

ServiceResult file_name_facts(const char* name, FileFacts* facts) {
    SystemFileStatus status;
    if (system_calls.stat(name, &status) != 0) return last_failure();
    facts_from_status(-1, status, facts);
    return 0;
}

ServiceResult file_link_facts(const char* name, FileFacts* facts) {
    SystemFileStatus status;
    if (system_calls.lstat(name, &status) != 0) return last_failure();
    facts_from_status(-1, status, facts);
    return 0;
}

ServiceResult file_lock(uint16_t handle, int kind) {
    int operation = (kind & FILE_LOCK_EXCLUSIVE) ? SYSTEM_LOCK_EXCLUSIVE : SYSTEM_LOCK_SHARED;
    if (kind & FILE_LOCK_NOW) operation |= SYSTEM_LOCK_NO_WAIT;
    return system_calls.flock(handle, operation) == 0 ? 0 : last_failure();
}

ServiceResult file_create_exclusive(uint16_t directory, const char* name) {
    return handle_from_descriptor(system_calls.open_at(
        directory_fd(directory), name,
        SYSTEM_OPEN_READ_WRITE | SYSTEM_OPEN_CREATE | SYSTEM_OPEN_EXCLUSIVE | SYSTEM_OPEN_NO_FOLLOW, 0600));
}

int file_creators_at_once(uint16_t directory) { return system_calls.creators_at_once(directory_fd(directory)); }

ServiceResult file_close(uint16_t handle) { return system_calls.close(handle) == 0 ? 0 : last_failure(); }

ServiceResult file_read(uint16_t handle, void* buffer, uint32_t count) {
    if (count > largest_count) return service_failure(EINVAL);
    return read_whole(buffer, count, [&](char* destination, uint32_t wanted, uint32_t) {
        return system_calls.read(handle, destination, wanted);
    });
}

ServiceResult file_read_at(uint16_t handle, void* buffer, uint32_t count, uint32_t position) {
    if (count > largest_count || position > largest_count) return service_failure(EINVAL);
    return read_whole(buffer, count, [&](char* destination, uint32_t wanted, uint32_t done) {
        return system_calls.pread(handle, destination, wanted, static_cast<SystemOffset>(position) + done);
    });
}

ServiceResult file_write(uint16_t handle, const void* buffer, uint32_t count) {
    if (count > largest_count) return service_failure(EINVAL);
    uint32_t done = 0;
    while (done < count) {
        SystemCount put = system_calls.write(handle, static_cast<const char*>(buffer) + done, count - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            if (ends_early(errno)) break;
            return last_failure();
        }
        if (put == 0) break;
        done += static_cast<uint32_t>(put);
    }
    return static_cast<ServiceResult>(done);
}

ServiceResult file_seek(uint16_t handle, int32_t offset, uint8_t whence) {
    static const int origins[] = {SYSTEM_SEEK_START, SYSTEM_SEEK_CURRENT, SYSTEM_SEEK_END};
    if (whence > SEEK_FROM_END) return service_failure(EINVAL);
    SystemOffset position = system_calls.seek(handle, offset, origins[whence]);
    if (position < 0) return last_failure();
    if (position > static_cast<SystemOffset>(largest_count)) return service_failure(EOVERFLOW);
    return static_cast<ServiceResult>(position);
}

ServiceResult file_length(uint16_t handle) {
    ServiceResult position = file_seek(handle, 0, SEEK_FROM_CURRENT);
    if (position < 0) return position;
    ServiceResult length = file_seek(handle, 0, SEEK_FROM_END);
    if (length < 0) return length;
    file_seek(handle, position, SEEK_FROM_START);
    return length;
}

ServiceResult file_copy(uint16_t destination, uint16_t source, uint32_t count) {
    if (count > largest_count) return service_failure(EINVAL);
    uint32_t done = 0;
    while (done < count) {
        SystemCount moved = system_calls.copy_range(source, destination, count - done);
        if (moved < 0) {
            if (errno == EINTR) continue;
            if (ends_early(errno)) break;
            if (!kernel_cannot_copy(errno)) return last_failure();
            ServiceResult rest = copy_through_memory(destination, source, count - done);
            if (rest < 0) return rest;
            done += static_cast<uint32_t>(rest);
            break;
        }
        if (moved == 0) break;
        done += static_cast<uint32_t>(moved);
    }
    return static_cast<ServiceResult>(done);
}

ServiceResult file_share(uint16_t destination, uint32_t destination_position, uint16_t source,
                         uint32_t source_position, uint32_t count) {
    // A count of 0 would share everything up to the source's end.
    if (count == 0) return 1;
    if (system_calls.share_range(source, source_position, destination, destination_position, count) == 0) return 1;
    return cannot_share(errno) ? 0 : last_failure();
}

ServiceResult file_delete(const char* name) { return system_calls.unlink(name) == 0 ? 0 : last_failure(); }

ServiceResult file_flush(uint16_t handle) { return system_calls.fsync(handle) == 0 ? 0 : last_failure(); }

ServiceResult file_start_writeback(uint16_t handle) {
    return system_calls.start_writeback(handle) == 0 ? 0 : last_failure();
}

ServiceResult file_take_mode(uint16_t handle, const FileFacts* like) {
    if (!like) return system_calls.fchmod(handle, 0666 & ~system_calls.creation_mask()) == 0 ? 0 : last_failure();
    // The owner first: giving a file away clears its set-id bits, which the
    // mode then puts back. Only a process allowed to may give a file away;
    // for any other the file stays its own, as with every rewriting tool.
    if (system_calls.fchown(handle, like->owner, like->group) != 0 &&
        system_calls.fchown(handle, SYSTEM_ID_UNCHANGED, like->group) != 0 && errno != EPERM)
        return last_failure();
    return system_calls.fchmod(handle, like->mode) == 0 ? 0 : last_failure();
}

ServiceResult file_resolve_link(const char* name, char* resolved, size_t size) {
    SystemFileStatus status;
    const char* result = name;
    char target[PATH_MAX];
    if (system_calls.lstat(name, &status) == 0 && status.kind == SYSTEM_FILE_LINK) {
        if (!system_calls.realpath(name, target)) return last_failure();
        result = target;
    }
    size_t length = strlen(result);
    if (length >= size) return service_failure(ENAMETOOLONG);
    memcpy(resolved, result, length + 1);
    return 0;
}

namespace {

// The attributes a rewritten file keeps, as a copy that keeps everything
// does: what it may do (its capabilities), who else may reach it (its access
// list) and what its owner noted on it. Others (security labels) are the
// system's to give a new file.
bool attribute_kept(const char* name) {
    return strcmp(name, "security.capability") == 0 || strcmp(name, "system.posix_acl_access") == 0 ||
           strncmp(name, "user.", 5) == 0;
}

const size_t attribute_names_most = 64 * 1024;
const size_t attribute_value_most = 64 * 1024;

}  // namespace

ServiceResult file_copy_attributes(uint16_t destination, uint16_t source) {
    SystemCount length = system_calls.list_attributes(source, nullptr, 0);
    if (length < 0) return errno == ENOTSUP || errno == ENOSYS ? 0 : last_failure();
    if (length == 0) return 0;
    if (static_cast<size_t>(length) > attribute_names_most) return service_failure(E2BIG);
    char* names = static_cast<char*>(system_calls.malloc(static_cast<size_t>(length) + attribute_value_most));
    if (!names) return service_failure(ENOMEM);
    char* value = names + length;
    ServiceResult copied = 0;
    length = system_calls.list_attributes(source, names, static_cast<size_t>(length));
    if (length < 0) copied = last_failure();
    for (SystemCount at = 0; at < length; at += static_cast<SystemCount>(strlen(names + at)) + 1) {
        const char* name = names + at;
        if (!attribute_kept(name)) continue;
        SystemCount size = system_calls.get_attribute(source, name, value, attribute_value_most);
        // One that cannot be read or set (not privileged for capabilities, a
        // file system without user attributes) is left, as a copy leaves it.
        if (size >= 0 && system_calls.set_attribute(destination, name, value, static_cast<size_t>(size)) == 0)
            ++copied;
    }
    system_calls.free(names);
    return copied;
}

const char* own_program_path(void) { return platform_program_path(); }

}  // namespace bindle_internal
