// The file removed when a stop request ends the program, on Windows: the
// console's control handler runs it on a thread of its own, so the path is
// handed over with an interlocked flag.
#include "signal_cleanup.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "windows_system.h"

inline namespace bindle_internal {
namespace {

wchar_t cleanup_path[WINDOWS_NAME_UNITS];
volatile LONG cleanup_set = 0;

}  // namespace

void signal_cleanup_file(int directory, const char* name) {
    // The flag goes down before the path changes and up only after, so a
    // stop request in between never sees half a path.
    InterlockedExchange(&cleanup_set, 0);
    if (!name) return;
    static char path[WINDOWS_NAME_UNITS];
    if (!windows_path_in(directory, name, path, sizeof path)) return;
    if (!windows_path(path, cleanup_path, WINDOWS_NAME_UNITS)) return;
    InterlockedExchange(&cleanup_set, 1);
}

void signal_cleanup_run(void) {
    if (InterlockedExchange(&cleanup_set, 0)) DeleteFileW(cleanup_path);
}

}  // namespace bindle_internal
