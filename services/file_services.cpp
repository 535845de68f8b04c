#include "file_services.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <unistd.h>

#include "startup.h"
#include "system_calls.h"

namespace {

const uint32_t largest_count = 0x7FFFFFFFu;

ServiceResult last_failure() { return service_failure(errno); }

// Turns a new descriptor into a handle. Handles fit in 16 bits and are never
// 0, so a descriptor outside 1..65535 is moved or refused.
ServiceResult handle_from_descriptor(int fd) {
    if (fd < 0) return last_failure();
    if (fd == 0) {
        int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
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

// The memory through which file_copy moves bytes where the kernel cannot.
char copy_buffer[1 << 20];

ServiceResult copy_through_memory(uint16_t destination, uint16_t source, uint32_t count) {
    uint32_t done = 0;
    while (done < count) {
        uint32_t chunk = count - done < sizeof copy_buffer ? count - done : sizeof copy_buffer;
        ServiceResult got = file_read(source, copy_buffer, chunk);
        if (got < 0) return got;
        if (got == 0) break;
        ServiceResult put = file_write(destination, copy_buffer, static_cast<uint32_t>(got));
        if (put < 0) return put;
        done += static_cast<uint32_t>(put);
        if (put != got || static_cast<uint32_t>(got) != chunk) break;
    }
    return static_cast<ServiceResult>(done);
}

// Makes a rename in the directory of the named file durable.
void flush_directory_of(const char* name) {
    char directory[PATH_MAX];
    const char* slash = strrchr(name, '/');
    if (!slash) {
        strcpy(directory, ".");
    } else if (slash == name) {
        strcpy(directory, "/");
    } else {
        size_t length = static_cast<size_t>(slash - name);
        if (length >= sizeof directory) return;
        memcpy(directory, name, length);
        directory[length] = '\0';
    }
    int fd = system_calls.open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return;
    system_calls.fsync(fd);
    system_calls.close(fd);
}

// A regular file's length is its size as the look at it gave it; past 2 GiB
// it fails as a seek there would. Other files are measured by seeking.
void facts_from_status(uint16_t handle, const struct stat& status, FileFacts* facts) {
    facts->device = status.st_dev;
    facts->inode = status.st_ino;
    if (!S_ISREG(status.st_mode))
        facts->length = file_length(handle);
    else if (status.st_size > static_cast<off_t>(largest_count))
        facts->length = service_failure(EOVERFLOW);
    else
        facts->length = static_cast<ServiceResult>(status.st_size);
}

}  // namespace

ServiceResult file_open(const char* name, uint8_t mode) { return file_open_facts(name, mode, nullptr); }

ServiceResult file_open_facts(const char* name, uint8_t mode, FileFacts* facts) {
    static const int access[] = {O_RDONLY, O_WRONLY, O_RDWR};
    if (mode > FILE_MODE_READ_WRITE) return service_failure(EINVAL);
    int fd = system_calls.open(name, access[mode] | O_CLOEXEC, 0);
    if (fd < 0) return last_failure();
    struct stat status;
    int error_number = 0;
    if (system_calls.fstat(fd, &status) != 0)
        error_number = errno;
    else if (S_ISDIR(status.st_mode))
        error_number = EISDIR;
    if (error_number != 0) {
        system_calls.close(fd);
        return service_failure(error_number);
    }
    ServiceResult handle = handle_from_descriptor(fd);
    if (handle >= 0 && facts) facts_from_status(service_handle(handle), status, facts);
    return handle;
}

ServiceResult file_facts(uint16_t handle, FileFacts* facts) {
    struct stat status;
    if (system_calls.fstat(handle, &status) != 0) return last_failure();
    facts_from_status(handle, status, facts);
    return 0;
}

ServiceResult file_create(const char* name) {
    return handle_from_descriptor(system_calls.open(name, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
}

ServiceResult file_create_exclusive(const char* name) {
    return handle_from_descriptor(
        system_calls.open(name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
}

ServiceResult file_close(uint16_t handle) { return system_calls.close(handle) == 0 ? 0 : last_failure(); }

ServiceResult file_read(uint16_t handle, void* buffer, uint32_t count) {
    if (count > largest_count) return service_failure(EINVAL);
    uint32_t done = 0;
    while (done < count) {
        ssize_t got = system_calls.read(handle, static_cast<char*>(buffer) + done, count - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            return last_failure();
        }
        if (got == 0) break;
        done += static_cast<uint32_t>(got);
    }
    return static_cast<ServiceResult>(done);
}

ServiceResult file_write(uint16_t handle, const void* buffer, uint32_t count) {
    if (count > largest_count) return service_failure(EINVAL);
    uint32_t done = 0;
    while (done < count) {
        ssize_t put = system_calls.write(handle, static_cast<const char*>(buffer) + done, count - done);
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
    static const int origins[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (whence > SEEK_FROM_END) return service_failure(EINVAL);
    off_t position = system_calls.lseek(handle, offset, origins[whence]);
    if (position < 0) return last_failure();
    if (position > static_cast<off_t>(largest_count)) return service_failure(EOVERFLOW);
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
        ssize_t moved = system_calls.copy_range(source, destination, count - done);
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

ServiceResult file_delete(const char* name) { return system_calls.unlink(name) == 0 ? 0 : last_failure(); }

ServiceResult file_rename(const char* old_name, const char* new_name) {
    if (system_calls.rename_no_replace(old_name, new_name) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return last_failure();
    // A file system without the no-replace flag: look first, then rename.
    struct stat status;
    if (system_calls.lstat(new_name, &status) == 0) return service_failure(EEXIST);
    return system_calls.rename_replace(old_name, new_name) == 0 ? 0 : last_failure();
}

ServiceResult file_flush(uint16_t handle) { return system_calls.fsync(handle) == 0 ? 0 : last_failure(); }

ServiceResult file_start_writeback(uint16_t handle) {
    return system_calls.start_writeback(handle) == 0 ? 0 : last_failure();
}

ServiceResult file_replace(const char* source, const char* target) {
    ServiceResult moved = file_move_over(source, target);
    if (moved == 0) flush_directory_of(target);
    return moved;
}

ServiceResult file_move_over(const char* source, const char* target) {
    return system_calls.rename_replace(source, target) == 0 ? 0 : last_failure();
}

ServiceResult file_copy_permissions(uint16_t destination, uint16_t source) {
    struct stat status;
    if (system_calls.fstat(source, &status) != 0) return last_failure();
    return system_calls.fchmod(destination, status.st_mode & 07777) == 0 ? 0 : last_failure();
}

ServiceResult file_same(uint16_t first, uint16_t second) {
    struct stat first_status, second_status;
    if (system_calls.fstat(first, &first_status) != 0 || system_calls.fstat(second, &second_status) != 0)
        return last_failure();
    return first_status.st_dev == second_status.st_dev && first_status.st_ino == second_status.st_ino;
}

ServiceResult file_resolve_link(const char* name, char* resolved, size_t size) {
    struct stat status;
    const char* result = name;
    char target[PATH_MAX];
    if (system_calls.lstat(name, &status) == 0 && S_ISLNK(status.st_mode)) {
        if (!system_calls.realpath(name, target)) return last_failure();
        result = target;
    }
    size_t length = strlen(result);
    if (length >= size) return service_failure(ENAMETOOLONG);
    memcpy(resolved, result, length + 1);
    return 0;
}

const char* own_program_path(void) { return platform_program_path(); }
