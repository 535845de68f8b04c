#include "signal_cleanup.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

inline namespace bindle_internal {
namespace {

char cleanup_path[PATH_MAX];
volatile sig_atomic_t cleanup_set = 0;

}  // namespace

void signal_cleanup_file(const char* path) {
    // The flag goes down before the path changes and up only after, so a
    // signal in between never sees half a path.
    cleanup_set = 0;
    if (!path) return;
    size_t length = 0;
    while (path[length] != '\0' && length < PATH_MAX - 1) {
        cleanup_path[length] = path[length];
        ++length;
    }
    cleanup_path[length] = '\0';
    cleanup_set = 1;
}

void signal_cleanup_run(void) {
    if (cleanup_set) ::unlink(cleanup_path);
    cleanup_set = 0;
}

}  // namespace bindle_internal
