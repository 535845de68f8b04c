#include "own_program.h"

#include <errno.h>

#include "system_calls.h"

ssize_t own_program_file(char* path, size_t size) {
    if (size == 0) return -1;
    // readlink fills the buffer without a NUL and says nothing when the link
    // is longer; a result that fills every byte may therefore be cut, and
    // one byte must stay free for the NUL anyway.
    ssize_t length = system_calls.readlink("/proc/self/exe", path, size);
    if (length <= 0) return -1;
    if (static_cast<size_t>(length) >= size) {
        errno = ENAMETOOLONG;
        return -1;
    }
    path[length] = '\0';
    return length;
}
