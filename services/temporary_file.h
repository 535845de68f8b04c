// The file through which an output is written before it takes its name.
//
// A file is never written under its own name: the new contents go to a
// temporary file in the same directory, which takes the name only when it is
// complete, in one atomic step, so that a reader, a crash or a signal finds
// the old file or the new one and never a part of one.
//
// Everything happens in one directory, given by its handle: the temporary
// file is made there, named there and renamed there, so that a directory
// whose path is made to lead elsewhere meanwhile (a link put in its place)
// changes nothing about where the file goes.
//
// The temporary file is readable and writable by its owner only while it has
// a name that is not the target's. Where the system offers files without a
// name it has none while it is written, and vanishes by itself however the
// program ends, a power cut or SIGKILL included. It is then linked under the
// target's name when that is free; a file can be linked only under a free
// name, so to replace one it gets a temporary name just before the rename,
// the one moment at which SIGKILL or a power cut can leave it behind.
// Elsewhere it is named from "DATAXXXXXX" (DATAAA.AAA, DATAAA.AAB, ...)
// throughout, and a signal that ends the program removes it
// (signal_cleanup_file in signal_cleanup.h).
#ifndef BINDLE_SERVICES_TEMPORARY_FILE_H
#define BINDLE_SERVICES_TEMPORARY_FILE_H

#include <limits.h>
#include <stdint.h>

#include "file_services.h"

struct TemporaryFile {
    uint16_t handle;     // open for reading and writing; 0 when none
    uint16_t directory;  // the directory it is in (the caller's); 0: the current one
    bool mode_given;     // made with the mode it keeps
    char name[16];       // its name in the directory while it has one, else ""
};

// Makes a temporary file in the directory. With a final mode (not 0), a file
// without a name is made with that mode less the creation mask, which it
// keeps, since nothing can open it before it has its name; otherwise, and
// whenever it has a name of its own, it is readable and writable by its owner
// only until temporary_commit gives it its mode. 0 on success.
ServiceResult temporary_create(TemporaryFile* file, uint16_t directory, uint32_t final_mode);

// The same, but only a file without a name: where the system makes none in
// the directory it fails with EOPNOTSUPP and makes nothing. Such a file
// needs no note for a signal to remove it, so threads may make them side by
// side.
ServiceResult temporary_create_unnamed(TemporaryFile* file, uint16_t directory, uint32_t final_mode);

// Where the file goes: a name in its directory, and what stands there.
struct TemporaryTarget {
    const char* name;       // a plain name, no directory
    const FileFacts* like;  // the file it replaces, whose mode, owner and group
                            // it takes; NULL: a new file, with a new file's mode
    uint16_t like_handle;   // that file open, whose extended attributes it
                            // takes too (file_copy_attributes); 0 for none
};

enum {
    // Flush the data before the file takes the name, and the name after.
    TEMPORARY_DURABLE = 1,
    // Close the file before it takes the name, so that a failure the system
    // reports only on closing still counts; otherwise the handle stays open,
    // now on the file under its new name.
    TEMPORARY_CLOSE = 2,
    // Just before the file takes the name, check that the name still is the
    // very file `like` describes (device and inode), or still free when like
    // is NULL, and give up otherwise (TEMPORARY_TARGET_MOVED): what stands
    // there is no longer what the caller read and locked.
    TEMPORARY_SAME_FILE = 4,
    // With like NULL: take the name only while it is free. When something
    // stands there the commit changes nothing and fails with
    // TEMPORARY_NAME_TAKEN, and the file stays as it was, open and
    // unnamed, for the caller to look at what stands there and commit again
    // (over it, or once more only into a free name) or discard. A name that
    // is free costs no look at it: linking the file is the look.
    TEMPORARY_ONLY_FREE = 8,
};
enum { TEMPORARY_TARGET_MOVED = ECANCELED, TEMPORARY_NAME_TAKEN = EEXIST };

// Gives the file its mode, owner, group (and attributes) as the target says
// and puts it in the target's place, replacing whatever file stood there.
// Where two steps are needed (a name, then the rename), the signals that end
// the program are held back between them, so that they find the step done
// or not begun. 0 on success; on failure the file is discarded (but for
// TEMPORARY_NAME_TAKEN) and the target is as it was.
ServiceResult temporary_commit(TemporaryFile* file, const TemporaryTarget* target, int how);

// Closes and removes the file; the target is untouched. Safe to call when
// there is none.
void temporary_discard(TemporaryFile* file);

#endif
