#include "own_program.h"

#include <errno.h>
#include <limits.h>
#include <string.h>

#include "system_calls.h"

inline namespace bindle_internal {

const char* own_program_running_file(void) {
#if defined(__linux__)
    return "/proc/self/exe";
#else
    return nullptr;
#endif
}

ptrdiff_t own_program_file(char* path, size_t size) {
    if (size == 0) return -1;
    // The system fills the buffer without a NUL and may cut the path short
    // without saying so; a result that fills every byte may therefore be
    // cut, and one byte must stay free for the NUL anyway.
    SystemCount length = system_calls.program_file(path, size);
    if (length <= 0) return -1;
    if (static_cast<size_t>(length) >= size) {
        errno = ENAMETOOLONG;
        return -1;
    }
    path[length] = '\0';
    return length;
}

ptrdiff_t own_program_image(char* path, size_t size, uint64_t* device, uint64_t* inode) {
    if (size == 0) return -1;
    SystemCount length = system_calls.program_image(path, size, device, inode);
    if (length <= 0) return length < 0 ? -1 : 0;
    if (static_cast<size_t>(length) >= size) {
        errno = ENAMETOOLONG;
        return -1;
    }
    path[length] = '\0';
    return length;
}

namespace {
char program_path[PATH_MAX];
bool program_path_known = false;
}  // namespace

const char* platform_program_path(void) {
    if (!program_path_known) {
        if (own_program_file(program_path, sizeof program_path) < 0) program_path[0] = '\0';
        program_path_known = true;
    }
    return program_path;
}

void platform_set_program_path(const char* path) {
    size_t length = strlen(path);
    if (length > sizeof program_path - 1) length = sizeof program_path - 1;
    memcpy(program_path, path, length);
    program_path[length] = '\0';
    program_path_known = true;
}

}  // namespace bindle_internal
