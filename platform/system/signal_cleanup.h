// The one file that a program removes when a signal ends it.
//
// A program that writes a named temporary file notes it here, and the
// handlers of the signals that end a program (platform/fatal_signals) remove
// it, so that an interrupted edit leaves nothing behind. Only the tool
// writes such files: this is no part of the reader library.
#ifndef BINDLE_PLATFORM_SIGNAL_CLEANUP_H
#define BINDLE_PLATFORM_SIGNAL_CLEANUP_H

inline namespace bindle_internal {

// The file to remove should the program be ended by one of the signals that
// `hold_signals` holds back (system_calls.h): the temporary file being
// written, which nothing else would ever remove. At most one: a name in the
// directory (a descriptor, or SYSTEM_CURRENT_DIRECTORY), so that it is
// removed from the directory it was made in whatever that directory's path
// leads to by then; NULL for none. The name is copied and must be shorter
// than PATH_MAX.
void signal_cleanup_file(int directory, const char* name);

// Removes that file, if any; safe inside a signal handler.
void signal_cleanup_run(void);

}  // namespace bindle_internal

#endif
