// The running program's own executable file.
//
// A program may carry data behind its executable image, so it needs the
// name of the file it was started from (not argv[0], which may be a bare
// name looked up in PATH or anything the caller chose). The system tells it
// through the system-call table (`program_file`), so that tests can make the
// system fail to tell.
#ifndef BINDLE_PLATFORM_OWN_PROGRAM_H
#define BINDLE_PLATFORM_OWN_PROGRAM_H

#include <stddef.h>
#include <stdint.h>

inline namespace bindle_internal {

// A name that opens the running program's own file itself, whatever became
// of its path since the program started (given to another file, removed):
// "/proc/self/exe" on Linux; NULL where the system has no such name.
const char* own_program_running_file(void);

// Writes the full path of the running program's file and its NUL into path,
// which holds size bytes, and returns the path's length. -1 when the system
// cannot tell, and when the path with its NUL does not fit: a path is never
// cut short. path is left undefined on failure.
ptrdiff_t own_program_file(char* path, size_t size);

// For a program started through the dynamic loader, whose running file is
// then the loader's: writes the path of the file mapped as the program's
// image and its NUL into path (size bytes), and the device and inode the
// system shows for that mapping, and returns the path's length. 0 when the
// running file is the program's own (or the system has no such loader); -1
// when the image's file has no name any more, cannot be found, or its path
// does not fit.
ptrdiff_t own_program_image(char* path, size_t size, uint64_t* device, uint64_t* inode);

// The same path, read once and kept; the empty text when the system cannot
// tell.
const char* platform_program_path(void);

// Makes platform_program_path give this path (at most PATH_MAX - 1
// characters), for tests that run a program's entry routine in their own
// process.
void platform_set_program_path(const char* path);

}  // namespace bindle_internal

#endif
