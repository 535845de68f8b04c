// Opening the library a command works on, locked against other commands.
//
// Commands that change a library hold an exclusive lock on it from reading
// it to putting the new one in place; listing and extracting hold a shared
// lock. A command that finds the library locked waits, then works on the
// library as the other left it. An edit puts a new file in the library's
// place, so a lock won on the old file may be on a file that no longer has
// the name: the name is looked at again once the lock is held, and the new
// file is opened and locked instead until the two agree.
#ifndef BINDLE_TOOL_LIBRARY_ACCESS_H
#define BINDLE_TOOL_LIBRARY_ACCESS_H

#include "file_services.h"
#include "library_reader.h"

enum {
    ACCESS_READ = 0,    // opened for reading only, a shared lock: -v, -x
    ACCESS_CHANGE = 1,  // opened for reading and writing, an exclusive lock
};

enum {
    ACCESS_OPENED = 1,   // *handle holds the open, locked file and *facts its facts
    ACCESS_MISSING = 0,  // no file has the name
    ACCESS_REFUSED = -1  // a file has the name but cannot be opened so: not a
                         // regular file (a directory, device, FIFO, socket),
                         // not readable, or not writable for ACCESS_CHANGE
};

// Opens the file of that name (links followed) and locks it. The caller
// closes the handle, which drops the lock.
int library_access(const char* name, int access, uint16_t* handle, FileFacts* facts);

#endif
