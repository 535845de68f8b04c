// Opening the library a command works on.
//
// Listing and extracting take no lock and never wait: every edit puts a
// whole new library in the old one's place by a rename, so a reader always
// has one whole library, the old or the new (the one change in place, a
// rename's record, is a single write that leaves every offset and size as
// it was).
//
// Commands that change a library hold an exclusive lock on it from reading
// it to putting the new one in place. A command that finds the library
// locked waits, saying so on standard error once the wait has lasted a
// second, then works on the library as the other left it.
//
// The name of a library to change is resolved once, by opening it: the
// directory the opened file lies in is then opened, and every later step
// (the lock's second look, the temporary file, its name, the rename, the
// checks) works on names in that directory alone, never through the path
// again. So a name or a directory swapped for a symbolic link during the
// command cannot lead the edit to another file: the edit then finds that the
// name no longer is the file it locked and gives up.
#ifndef BINDLE_TOOL_LIBRARY_ACCESS_H
#define BINDLE_TOOL_LIBRARY_ACCESS_H

#include "file_services.h"
#include "library_reader.h"

enum { LIBRARY_NAME_SIZE = 256 };  // a name in a directory, with its NUL

// Where a library to change lies: its directory, open, and its name there.
struct LibraryPlace {
    uint16_t directory;  // 0 while none is open
    char name[LIBRARY_NAME_SIZE];
};

enum {
    ACCESS_READ = 0,    // opened for reading only, no lock: -v, -x
    ACCESS_CHANGE = 1,  // opened for reading and writing, an exclusive lock, its place found
};

enum {
    ACCESS_OPENED = 1,   // *handle holds the open file and *facts its facts
    ACCESS_MISSING = 0,  // no file has the name; for ACCESS_CHANGE the place
                         // holds the directory where a new one would go
    ACCESS_REFUSED = -1  // a file has the name but cannot be opened so: not a
                         // regular file (a directory, device, FIFO, socket),
                         // not readable, or not writable for ACCESS_CHANGE;
                         // or it moved while it was being opened
};

// Opens the file of that name (links followed) and, for ACCESS_CHANGE,
// locks it and finds its place (place may be NULL for ACCESS_READ). The
// caller closes the handle, which drops the lock, and the place.
int library_access(const char* name, int access, uint16_t* handle, FileFacts* facts, LibraryPlace* place);

// Whether a new file (a new library, an extracted member) may take the place
// of the existing file in the directory (0: the current one). Not that of
// another user's file in a directory everyone may write
// (file_planted_by_another): that user may have put it there to own what
// this one writes; refused, saying so on standard error under the shown
// name. When it may, *existing loses its set-id bits, which belonged to
// the old contents: the new file takes its owner and mode without them.
bool may_take_place_of(const char* shown_name, FileFacts* existing, uint16_t directory);

// Closes the place's directory; safe when none is open.
void library_place_close(LibraryPlace* place);

#endif
