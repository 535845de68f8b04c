#include "temporary_file.h"

#include <errno.h>

#include "signal_cleanup.h"
#include "system_calls.h"
#include "text_helpers.h"

namespace {

const char name_template[] = "DATAXXXXXX";

// The directory part of the target: up to and with its last '/', or "" for
// the current directory.
bool directory_of(const char* target, char* directory) {
    const char* end = target;
    for (const char* slash = text_find_char(target, '/'); slash; slash = text_find_char(slash + 1, '/'))
        end = slash + 1;
    size_t length = static_cast<size_t>(end - target);
    if (length + sizeof name_template > PATH_MAX) return false;
    mem_copy(directory, target, length);
    directory[length] = '\0';
    return true;
}

// Tries the names of the template in the directory, one after the other,
// with `take`, until one is not taken (EEXIST). The path holds the name tried
// last.
template <typename Take>
ServiceResult take_free_name(char* path, const char* directory, Take take) {
    text_append(text_copy(path, directory), name_template);
    temp_name_first(path);
    do {
        ServiceResult result = take(path);
        if (result >= 0 || service_error(result) != EEXIST) return result;
    } while (temp_name_next(path));
    return service_failure(EEXIST);
}

ServiceResult failure_of(int result) { return result < 0 ? service_failure(errno) : result; }

// Makes the change of names in the directory durable.
void flush_directory(const char* directory) {
    int fd = system_calls.open(directory[0] ? directory : ".", SYSTEM_OPEN_READ | SYSTEM_OPEN_DIRECTORY, 0);
    if (fd < 0) return;
    system_calls.fsync(fd);
    system_calls.close(fd);
}

// Gives an unnamed file a name: the target's own when it is free (a new file
// needs no second name), else a free temporary name.
ServiceResult give_name(TemporaryFile* file, const char* target, bool* at_target) {
    *at_target = system_calls.link_unnamed(file->handle, target) == 0;
    if (*at_target) return 0;
    if (errno != EEXIST) return service_failure(errno);
    return take_free_name(file->path, file->directory,
                          [&](const char* path) { return failure_of(system_calls.link_unnamed(file->handle, path)); });
}

// Puts the named file in place; with signals held, so that none ends the
// program between the steps.
ServiceResult place(TemporaryFile* file, const char* target, int how) {
    bool at_target = false;
    ServiceResult result = file->path[0] ? 0 : give_name(file, target, &at_target);
    if (result >= 0 && (how & TEMPORARY_CLOSE)) {
        result = file_close(file->handle);
        file->handle = 0;
    }
    if (result >= 0 && !at_target) result = failure_of(system_calls.rename_replace(file->path, target));
    if (result >= 0) {
        file->path[0] = '\0';
        signal_cleanup_file(nullptr);
    } else if (at_target) {
        system_calls.unlink(target);  // the name was free before; it is so again
    }
    return result;
}

}  // namespace

ServiceResult temporary_create(TemporaryFile* file, const char* target) {
    file->handle = 0;
    file->path[0] = '\0';
    if (!directory_of(target, file->directory)) return service_failure(ENAMETOOLONG);
    int fd = system_calls.open_unnamed(file->directory[0] ? file->directory : ".", 0600);
    if (fd >= 0) {
        ServiceResult handle = fd > 0 && fd <= 0xFFFF ? fd : service_failure(EMFILE);
        if (handle < 0) system_calls.close(fd);
        else file->handle = service_handle(handle);
        return handle < 0 ? handle : 0;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return service_failure(errno);
    // No unnamed files here: a named one, which a signal removes. Signals wait
    // until the name is noted for removal, so none finds the file made but
    // not noted, and none removes a name that another file had taken.
    system_calls.hold_signals(1);
    ServiceResult created = take_free_name(file->path, file->directory, file_create_exclusive);
    if (created >= 0) {
        file->handle = service_handle(created);
        signal_cleanup_file(file->path);
    } else {
        file->path[0] = '\0';
    }
    system_calls.hold_signals(0);
    return created < 0 ? created : 0;
}

ServiceResult temporary_commit(TemporaryFile* file, const char* target, const FileFacts* like, int how) {
    ServiceResult result = file_take_mode(file->handle, like);
    if (result >= 0 && (how & TEMPORARY_DURABLE)) result = file_flush(file->handle);
    if (result >= 0) {
        system_calls.hold_signals(1);
        result = place(file, target, how);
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
    if (!file->path[0]) return;
    // The name stays noted for removal until it is gone: no signal between
    // the two steps leaves the file or removes a name taken meanwhile.
    system_calls.hold_signals(1);
    file_delete(file->path);
    file->path[0] = '\0';
    signal_cleanup_file(nullptr);
    system_calls.hold_signals(0);
}
