/*
 * Makes one scratch directory per process and shares its path, while the descriptor probe and the
 * failure report keep no state.
 */
#include "fuzz_support.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "scratch_files.h"

namespace fuzz_support {

const std::string& scratch_root() {
    // Destroyed, and so removed, when the process ends normally.
    static const testing_support::TemporaryDirectory root([] {
        struct stat status;
        return stat("/dev/shm", &status) == 0 && S_ISDIR(status.st_mode) ? std::string("/dev/shm") : std::string();
    }());
    return root.path();
}

int lowest_free_descriptor() {
    // dup takes the lowest free number: with only 0 to 2 open this gives 3, which the close frees
    // again.
    int fd = dup(STDERR_FILENO);
    if (fd < 0) fail("cannot duplicate standard error");
    close(fd);
    return fd;
}

void fail(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    fputs("\n== fuzz check: ", stderr);
    vfprintf(stderr, format, arguments);
    fputc('\n', stderr);
    va_end(arguments);
    // abort runs no static destructors, so a failed check leaves the scratch directory behind.
    abort();
}

}  // namespace fuzz_support
