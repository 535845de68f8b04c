#include "own_program.h"

#include <limits.h>
#include <string.h>
#include <unistd.h>

namespace {
char program_path[PATH_MAX];
bool program_path_known = false;
}  // namespace

const char* platform_program_path(void) {
    if (!program_path_known) {
        ssize_t length = ::readlink("/proc/self/exe", program_path, sizeof program_path);
        // A path that fills the buffer may have been cut short: it is unknown.
        program_path[length > 0 && length < static_cast<ssize_t>(sizeof program_path) ? length : 0] = '\0';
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
