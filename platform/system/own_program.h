// The running program's own executable file, as the system names it.
#ifndef BINDLE_PLATFORM_OWN_PROGRAM_H
#define BINDLE_PLATFORM_OWN_PROGRAM_H

// The full path of the running program's executable file (not argv[0]),
// read once and kept; the empty text when the system cannot tell or the path
// does not fit in PATH_MAX bytes.
const char* platform_program_path(void);

// Makes platform_program_path give this path (at most PATH_MAX - 1
// characters), for tests that run a program's entry routine in their own
// process.
void platform_set_program_path(const char* path);

#endif
