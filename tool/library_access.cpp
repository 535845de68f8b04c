#include "library_access.h"

#include <errno.h>

int library_access(const char* name, int access, uint16_t* handle, FileFacts* facts) {
    *handle = 0;
    uint8_t mode = access == ACCESS_CHANGE ? FILE_MODE_READ_WRITE : FILE_MODE_READ;
    int lock = access == ACCESS_CHANGE ? FILE_LOCK_EXCLUSIVE : FILE_LOCK_SHARED;
    for (;;) {
        ServiceResult opened = file_open_regular(name, mode, facts);
        if (opened < 0) return service_error(opened) == ENOENT ? ACCESS_MISSING : ACCESS_REFUSED;
        uint16_t locked = service_handle(opened);
        FileFacts now;
        bool held = file_lock(locked, lock) >= 0;
        ServiceResult named = held ? file_name_facts(name, &now) : -1;
        if (held && named >= 0 && file_facts_same(now, *facts)) {
            // The lock waited for any edit before it, so the length the open
            // saw may be an old one.
            if (file_facts(locked, facts) < 0) {
                file_close(locked);
                return ACCESS_REFUSED;
            }
            *handle = locked;
            return ACCESS_OPENED;
        }
        file_close(locked);
        // The name now leads to another file, or to none: look again.
        if (!held) return ACCESS_REFUSED;
    }
}
