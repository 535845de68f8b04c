#include "library_access.h"

#include <errno.h>
#include <limits.h>

#include "console_services.h"
#include "text_helpers.h"

namespace {

// How often the look at a library whose name moves while it is opened is
// tried before the command gives up.
const int looks_at_a_moving_name = 16;

// How a wait for the lock is told: after a second, once.
const uint32_t lock_poll_milliseconds = 20;
const uint32_t lock_quiet_milliseconds = 1000;

// The path's last component (what follows its last '/'), and the directory
// in front of it ("" for the current one) in directory, PATH_MAX bytes; NULL
// when that does not fit.
const char* split_at_last_slash(const char* path, char* directory) {
    const char* name = path;
    for (const char* slash = text_find_char(path, '/'); slash; slash = text_find_char(slash + 1, '/'))
        name = slash + 1;
    size_t directory_length = static_cast<size_t>(name - path);
    if (directory_length >= PATH_MAX) return nullptr;
    mem_copy(directory, path, directory_length);
    directory[directory_length] = '\0';
    return name;
}

// Opens the directory of the path (what stands before its last '/') and
// notes the last component as the name in it. Fails for a path that ends
// in '/' or names nothing.
ServiceResult open_place(const char* path, LibraryPlace* place) {
    char directory[PATH_MAX];
    const char* name = split_at_last_slash(path, directory);
    if (!name) return service_failure(ENAMETOOLONG);
    if (name[0] == '\0' || text_compare(name, ".") == 0 || text_compare(name, "..") == 0)
        return service_failure(EISDIR);
    if (text_length(name) >= sizeof place->name) return service_failure(ENAMETOOLONG);
    ServiceResult opened = file_open_directory(directory);
    if (opened < 0) return opened;
    place->directory = service_handle(opened);
    text_copy(place->name, name);
    return 0;
}

// Finds where the open file lies, from the path the system opened it under
// (or, where the system cannot tell, from its name with links resolved),
// and checks that the name found there is this very file. 1 when it is; 0
// when the name there no longer is (it moved meanwhile: look again); negative
// when the place cannot be had.
int locate(uint16_t handle, const char* name, const FileFacts& facts, LibraryPlace* place) {
    char path[PATH_MAX];
    if (file_path_of(handle, path, sizeof path) < 0 && file_resolve_link(name, path, sizeof path) < 0) return -1;
    if (open_place(path, place) < 0) return -1;
    FileFacts there;
    if (file_name_facts_in(place->directory, place->name, &there) >= 0 && file_facts_same(there, facts)) return 1;
    library_place_close(place);
    return 0;
}

// Whether the link under the name is one another user may have planted for
// this one to follow (file_planted_by_another). A name that is no link (any
// more) is not.
bool planted_link(const char* name) {
    FileFacts link, directory;
    char directory_path[PATH_MAX];
    if (file_link_facts(name, &link) < 0 || link.kind != FILE_KIND_LINK) return false;
    const char* last = split_at_last_slash(name, directory_path);
    if (!last || file_name_facts(directory_path[0] ? directory_path : ".", &directory) < 0) return true;
    return file_planted_by_another(link, directory);
}

// Opens the library's file by its name. A link there is followed unless
// another user may have planted it in a shared directory (refused, saying
// why). The name is first opened without following a link, so a link put
// there after the look is never followed unlooked at; a link of the user's
// own, or of the directory's owner, is one no other user can swap.
ServiceResult open_by_name(const char* name, uint8_t mode, FileFacts* facts) {
    ServiceResult opened = file_open_regular_unfollowed(name, mode, facts);
    if (opened >= 0 || service_error(opened) != FILE_IS_LINK) return opened;
    if (planted_link(name)) {
        warn_text("bindle: ");
        warn_name(name);
        warn_text(" is another user's link in a directory everyone may write: not followed\n");
        return service_failure(EACCES);
    }
    return file_open_regular(name, mode, facts);
}

// Where a new library of that name goes: the directory the name gives,
// and a name there that nothing has, not even a link.
int new_place(const char* name, LibraryPlace* place) {
    if (!place) return ACCESS_MISSING;
    if (open_place(name, place) < 0) return ACCESS_REFUSED;
    FileFacts there;
    ServiceResult looked = file_name_facts_in(place->directory, place->name, &there);
    if (looked < 0 && service_error(looked) == ENOENT) return ACCESS_MISSING;
    library_place_close(place);
    return ACCESS_REFUSED;
}

// Says on standard error that the lock could not be had: the library
// itself could be opened, so its message alone would not tell why.
bool lock_refused(const char* shown_name) {
    warn_text("bindle: cannot take the lock of ");
    warn_name(shown_name);
    warn_text("\n");
    return false;
}

// Takes the exclusive lock, waiting as long as another program holds it;
// once the wait has lasted a second it says so on standard error, once.
bool lock_patiently(uint16_t handle, const char* shown_name) {
    for (uint32_t waited = 0;; waited += lock_poll_milliseconds) {
        ServiceResult got = file_lock(handle, FILE_LOCK_EXCLUSIVE | FILE_LOCK_NOW);
        if (got >= 0) return true;
        if (service_error(got) != FILE_LOCK_BUSY) return lock_refused(shown_name);
        if (waited >= lock_quiet_milliseconds) break;
        file_pause(lock_poll_milliseconds);
    }
    warn_text("bindle: waiting for another program that holds ");
    warn_name(shown_name);
    warn_text("\n");
    return file_lock(handle, FILE_LOCK_EXCLUSIVE) >= 0 || lock_refused(shown_name);
}

// Locks the file found at its place. An edit that ran while the lock was
// awaited has put a new file under the name: that one is opened instead, in
// the same directory and never through a link, until the lock is held on
// the file the name has.
int lock_in_place(uint16_t locked, const char* shown_name, uint16_t* handle, FileFacts* facts, LibraryPlace* place) {
    for (;;) {
        if (!lock_patiently(locked, shown_name)) break;
        FileFacts now;
        ServiceResult named = file_name_facts_in(place->directory, place->name, &now);
        if (named >= 0 && file_facts_same(now, *facts)) {
            // The lock waited for any edit before it, so the length the open
            // saw may be an old one.
            if (file_facts(locked, facts) < 0) break;
            *handle = locked;
            return ACCESS_OPENED;
        }
        file_close(locked);
        ServiceResult reopened = file_open_in(place->directory, place->name, FILE_MODE_READ_WRITE, facts);
        if (reopened < 0) {
            if (service_error(reopened) == ENOENT) return ACCESS_MISSING;
            library_place_close(place);
            return ACCESS_REFUSED;
        }
        locked = service_handle(reopened);
    }
    file_close(locked);
    library_place_close(place);
    return ACCESS_REFUSED;
}

}  // namespace

int library_access(const char* name, int access, uint16_t* handle, FileFacts* facts, LibraryPlace* place) {
    *handle = 0;
    if (place) {
        place->directory = 0;
        place->name[0] = '\0';
    }
    uint8_t mode = access == ACCESS_CHANGE ? FILE_MODE_READ_WRITE : FILE_MODE_READ;
    for (int look = 0; look < looks_at_a_moving_name; ++look) {
        ServiceResult opened = open_by_name(name, mode, facts);
        if (opened < 0) {
            if (service_error(opened) != ENOENT) return ACCESS_REFUSED;
            return access == ACCESS_CHANGE ? new_place(name, place) : ACCESS_MISSING;
        }
        uint16_t file = service_handle(opened);
        if (access == ACCESS_READ) {
            *handle = file;
            return ACCESS_OPENED;
        }
        int found = locate(file, name, *facts, place);
        if (found > 0) return lock_in_place(file, name, handle, facts, place);
        file_close(file);
        if (found < 0) return ACCESS_REFUSED;
    }
    return ACCESS_REFUSED;
}

bool may_take_place_of(const char* shown_name, FileFacts* existing, uint16_t directory) {
    FileFacts place;
    ServiceResult looked = directory != 0 ? file_facts(directory, &place) : file_name_facts(".", &place);
    if (looked >= 0 && file_planted_by_another(*existing, place)) {
        warn_text("bindle: ");
        warn_name(shown_name);
        warn_text(" is another user's file in a directory everyone may write: not replaced\n");
        return false;
    }
    existing->mode &= ~06000u;
    return true;
}

void library_place_close(LibraryPlace* place) {
    if (place->directory != 0) file_close(place->directory);
    place->directory = 0;
}
