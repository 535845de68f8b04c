#include "signal_cleanup.h"

#include <limits.h>
#include <signal.h>

#include "system_calls.h"

inline namespace bindle_internal {
namespace {

char cleanup_name[PATH_MAX];
int cleanup_directory = SYSTEM_CURRENT_DIRECTORY;
volatile sig_atomic_t cleanup_set = 0;

}  // namespace

void signal_cleanup_file(int directory, const char* name) {
    // The flag goes down before the name changes and up only after, so a
    // signal in between never sees half a name.
    cleanup_set = 0;
    if (!name) return;
    size_t length = 0;
    while (name[length] != '\0' && length < PATH_MAX - 1) {
        cleanup_name[length] = name[length];
        ++length;
    }
    cleanup_name[length] = '\0';
    cleanup_directory = directory;
    cleanup_set = 1;
}

void signal_cleanup_run(void) {
    // The table's unlink_at is the system's unlinkat, which a handler may call.
    if (cleanup_set) system_calls.unlink_at(cleanup_directory, cleanup_name);
    cleanup_set = 0;
}

}  // namespace bindle_internal
