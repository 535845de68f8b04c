#include "temporary_file.h"

#include <errno.h>

#include <atomic>

#include "signal_cleanup.h"
#include "system_calls.h"
#include "text_helpers.h"

namespace {

const char name_template[] = "DATAXXXXXX";
static_assert(sizeof name_template <= sizeof TemporaryFile{}.name, "a temporary name fits its field");

int at(uint16_t directory) { return directory == 0 ? static_cast<int>(SYSTEM_CURRENT_DIRECTORY) : directory; }

// Tries the names of the template one after the other with `take`, until one
// is not taken (EEXIST). The name holds the one taken, or "" when none was.
template <typename Take>
ServiceResult take_free_name(char* name, Take take) {
    text_copy(name, name_template);
    temp_name_first(name);
    ServiceResult result = service_failure(EEXIST);
    do {
        result = take(name);
        if (result >= 0 || service_error(result) != EEXIST) break;
    } while (temp_name_next(name));
    if (result < 0) name[0] = '\0';
    return result;
}

ServiceResult failure_of(int result) { return result < 0 ? service_failure(errno) : result; }

// Makes the change of names in the directory durable.
void flush_directory(uint16_t directory) {
    if (directory != 0 && system_calls.fsync(directory) == 0) return;
    // The current directory, or one opened only to work in, is flushed
    // through a descriptor of its own.
    int fd = system_calls.open_at(at(directory), ".", SYSTEM_OPEN_READ | SYSTEM_OPEN_DIRECTORY, 0);
    if (fd < 0) return;
    system_calls.fsync(fd);
    system_calls.close(fd);
}

ServiceResult close_if_asked(TemporaryFile* file, int how) {
    if (!(how & TEMPORARY_CLOSE)) return 0;
    ServiceResult closed = file_close(file->handle);
    file->handle = 0;
    return closed;
}

// Whether the target's name still stands for what the caller found there:
// the file of `like`, or nothing at all.
ServiceResult check_target(const TemporaryFile* file, const TemporaryTarget* target) {
    FileFacts now;
    ServiceResult looked = file_name_facts_in(file->directory, target->name, &now);
    bool same = target->like ? looked >= 0 && file_facts_same(now, *target->like)
                             : looked < 0 && service_error(looked) == ENOENT;
    return same ? 0 : service_failure(TEMPORARY_TARGET_MOVED);
}

bool link_refused(int error_number) {
    return error_number == ENOENT || error_number == EPERM || error_number == EINVAL || error_number == EOPNOTSUPP;
}

// What the table links a descriptor with once the kernel has refused it.
int descriptor_link_refused(int, int, const char*) {
    errno = EOPNOTSUPP;
    return -1;
}

// Gives a file without a name the name: through its descriptor, the cheaper
// way, where the kernel allows that; else through /proc. Whether the kernel
// allows it does not change while the process runs, so a refusal that /proc
// overcomes is kept in the table, which from then on asks the kernel no
// more. 0, or -1 with errno set.
// Threads that make files side by side may learn it at once: the entry is
// read and replaced as one word.
int link_file(int fd, int directory, const char* name) {
    std::atomic_ref<decltype(system_calls.link_descriptor)> link_descriptor(system_calls.link_descriptor);
    if (link_descriptor.load(std::memory_order_relaxed)(fd, directory, name) == 0) return 0;
    if (!link_refused(errno)) return -1;
    // Refused, or a directory gone: the other way tells which.
    if (system_calls.link_unnamed(fd, directory, name) != 0) return -1;
    link_descriptor.store(descriptor_link_refused, std::memory_order_relaxed);
    return 0;
}

// Links a file without a name straight under the target's free name: one
// step, which no signal can cut in two. 1 when done; 0 when the name is taken
// and the file may replace what stands there by a rename; negative on
// failure.
ServiceResult link_at_target(TemporaryFile* file, const TemporaryTarget* target, int how) {
    if (link_file(file->handle, at(file->directory), target->name) != 0) {
        if (errno != EEXIST) return service_failure(errno);
        return (how & TEMPORARY_SAME_FILE) ? service_failure(TEMPORARY_TARGET_MOVED) : 0;
    }
    ServiceResult closed = close_if_asked(file, how);
    if (closed < 0) {
        system_calls.unlink_at(at(file->directory), target->name);  // the name was free before; it is so again
        return closed;
    }
    return 1;
}

// Removes the file's temporary name. The name stays noted for removal until
// it is gone, with signals held: no signal between the two steps leaves the
// file or removes a name taken meanwhile.
void remove_temporary_name(TemporaryFile* file) {
    system_calls.hold_signals(1);
    system_calls.unlink_at(at(file->directory), file->name);
    file->name[0] = '\0';
    signal_cleanup_file(SYSTEM_CURRENT_DIRECTORY, nullptr);
    system_calls.hold_signals(0);
}

// Puts a file that has a name under the target's name only while that is
// free: a second link under it, which fails when the name is taken, so that
// no file made there meanwhile is replaced; then its own name goes (signals
// held, the name noted for removal until it is gone). 1 when placed; 0 when
// the system makes no such link here (the caller looks, then renames);
// negative: TEMPORARY_NAME_TAKEN, or a failure.
ServiceResult link_named_at_free_target(TemporaryFile* file, const TemporaryTarget* target, int how) {
    if (link_file(file->handle, at(file->directory), target->name) != 0)
        return errno == EEXIST ? service_failure(TEMPORARY_NAME_TAKEN) : 0;
    ServiceResult closed = close_if_asked(file, how);
    remove_temporary_name(file);
    if (closed < 0) {
        system_calls.unlink_at(at(file->directory), target->name);  // the name was free before; it is so again
        return closed;
    }
    return 1;
}

// Whether the target's name is free for a file that did not take it by a
// link: 0, TEMPORARY_NAME_TAKEN, or the failure to look. A file without a
// name found it taken on linking; one with a name where the system makes no
// second link looks.
ServiceResult name_still_free(const TemporaryFile* file, const TemporaryTarget* target) {
    if (!file->name[0]) return service_failure(TEMPORARY_NAME_TAKEN);
    FileFacts now;
    ServiceResult looked = file_name_facts_in(file->directory, target->name, &now);
    if (looked >= 0) return service_failure(TEMPORARY_NAME_TAKEN);
    return service_error(looked) == ENOENT ? 0 : looked;
}

// Gives the file a temporary name if it has none and renames it over the
// target; run with signals held, so that none ends the program between the
// steps. The temporary name stays noted for removal until it is gone.
ServiceResult rename_over(TemporaryFile* file, const TemporaryTarget* target, int how) {
    ServiceResult result = 0;
    if (!file->name[0]) {
        result = take_free_name(file->name, [&](const char* name) {
            return failure_of(link_file(file->handle, at(file->directory), name));
        });
        if (result >= 0) signal_cleanup_file(at(file->directory), file->name);
    }
    if (result >= 0) result = close_if_asked(file, how);
    if (result >= 0 && (how & TEMPORARY_SAME_FILE)) result = check_target(file, target);
    if (result >= 0) result = failure_of(system_calls.rename_at(at(file->directory), file->name, target->name));
    if (result >= 0) {
        file->name[0] = '\0';
        signal_cleanup_file(SYSTEM_CURRENT_DIRECTORY, nullptr);
    }
    return result;
}

}  // namespace

ServiceResult temporary_create_unnamed(TemporaryFile* file, uint16_t directory, uint32_t final_mode) {
    file->handle = 0;
    file->directory = directory;
    file->mode_given = false;
    file->name[0] = '\0';
    int fd = system_calls.open_unnamed(at(directory), final_mode ? final_mode : 0600);
    if (fd < 0) {
        bool none_here = errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL;
        return service_failure(none_here ? EOPNOTSUPP : errno);
    }
    ServiceResult handle = fd > 0 && fd <= 0xFFFF ? fd : service_failure(EMFILE);
    if (handle < 0) {
        system_calls.close(fd);
        return handle;
    }
    file->handle = service_handle(handle);
    file->mode_given = final_mode != 0;
    return 0;
}

ServiceResult temporary_create(TemporaryFile* file, uint16_t directory, uint32_t final_mode) {
    ServiceResult unnamed = temporary_create_unnamed(file, directory, final_mode);
    if (unnamed >= 0 || service_error(unnamed) != EOPNOTSUPP) return unnamed;
    // No unnamed files here: a named one, which a signal removes. Signals wait
    // until the name is noted for removal, so none finds the file made but
    // not noted, and none removes a name that another file had taken.
    system_calls.hold_signals(1);
    ServiceResult created =
        take_free_name(file->name, [&](const char* name) { return file_create_exclusive(directory, name); });
    if (created >= 0) {
        file->handle = service_handle(created);
        signal_cleanup_file(at(directory), file->name);
    }
    system_calls.hold_signals(0);
    return created < 0 ? created : 0;
}

ServiceResult temporary_commit(TemporaryFile* file, const TemporaryTarget* target, int how) {
    ServiceResult result = 0;
    if (target->like || !file->mode_given) result = file_take_mode(file->handle, target->like);
    if (result >= 0 && target->like_handle != 0) {
        ServiceResult copied = file_copy_attributes(file->handle, target->like_handle);
        if (copied < 0) result = copied;
    }
    if (result >= 0 && (how & TEMPORARY_DURABLE)) result = file_flush(file->handle);
    bool placed = false;
    if (result >= 0 && !file->name[0] && !target->like) {
        result = link_at_target(file, target, how);
        placed = result == 1;
    }
    if (result >= 0 && !placed && (how & TEMPORARY_ONLY_FREE) && file->name[0]) {
        result = link_named_at_free_target(file, target, how);
        placed = result == 1;
    }
    if (result >= 0 && !placed && (how & TEMPORARY_ONLY_FREE)) {
        result = name_still_free(file, target);
    }
    if (result < 0 && (how & TEMPORARY_ONLY_FREE) && service_error(result) == TEMPORARY_NAME_TAKEN)
        return result;  // the file is kept
    if (result >= 0 && !placed) {
        system_calls.hold_signals(1);
        result = rename_over(file, target, how);
        system_calls.hold_signals(0);
    }
    if (result < 0) {
        temporary_discard(file);
        return result;
    }
    if (how & TEMPORARY_DURABLE) flush_directory(file->directory);
    return 0;
}

void temporary_discard(TemporaryFile* file) {
    if (file->handle != 0) file_close(file->handle);
    file->handle = 0;
    if (file->name[0]) remove_temporary_name(file);
}
