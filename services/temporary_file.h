// The file through which an output is written before it takes its name.
//
// A file is never written under its own name: the new contents go to a
// temporary file in the same directory, which takes the name only when it is
// complete, in one atomic step, so that a reader, a crash or a signal finds
// the old file or the new one and never a part of one.
//
// The temporary file is readable and writable by its owner only until it
// takes the name. Where the system offers files without a name it has none
// while it is written, and vanishes by itself however the program ends, a
// power cut or SIGKILL included. It is then linked under the target's name
// when that is free; a file can be linked only under a free name, so to
// replace one it gets a temporary name just before the rename, the one
// moment at which SIGKILL or a power cut can leave it behind. Elsewhere it is
// named from "DATAXXXXXX" (DATAAA.AAA, DATAAA.AAB, ...) throughout, and a
// signal that ends the program removes it (signal_cleanup_file in
// signal_cleanup.h).
#ifndef BINDLE_SERVICES_TEMPORARY_FILE_H
#define BINDLE_SERVICES_TEMPORARY_FILE_H

#include <limits.h>
#include <stdint.h>

#include "file_services.h"

struct TemporaryFile {
    uint16_t handle;      // open for reading and writing; 0 when none
    char path[PATH_MAX];  // its name while it has one, else ""
    char directory[PATH_MAX];
};

// Makes a temporary file in the directory of `target` (what stands before
// its last '/', or the current directory). 0 on success.
ServiceResult temporary_create(TemporaryFile* file, const char* target);

enum {
    // Flush the data before the file takes the name, and the name after.
    TEMPORARY_DURABLE = 1,
    // Close the file before it takes the name, so that a failure the system
    // reports only on closing still counts; otherwise the handle stays open,
    // now on the file under its new name.
    TEMPORARY_CLOSE = 2,
};

// Gives the file the mode, owner and group of `like` (NULL: those of a new
// file, see file_take_mode) and puts it in the target's place: under the
// target's name, replacing whatever file stood there. Signals that end the
// program are held back meanwhile, so that they find the step done or not
// begun. 0 on success; on failure the file is discarded and the target is as
// it was.
ServiceResult temporary_commit(TemporaryFile* file, const char* target, const FileFacts* like, int how);

// Closes and removes the file; the target is untouched. Safe to call when
// there is none.
void temporary_discard(TemporaryFile* file);

#endif
