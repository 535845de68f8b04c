// How the commands write files without ever leaving one half-written.
//
// Output goes to a temporary file in the target's own directory, given by
// its handle (temporary_file.h), readable by its owner only while it is
// written. Only when everything is written does it take the target's place,
// in one atomic step in that directory; on any failure it is removed and the
// target is as it was. A reader, a crash or a signal therefore finds the old
// file or the new one, never anything else, and never a temporary file left
// behind by a signal.
#ifndef BINDLE_TOOL_LIBRARY_WRITER_H
#define BINDLE_TOOL_LIBRARY_WRITER_H

#include <limits.h>
#include <stdint.h>

#include "file_services.h"
#include "library_layout.h"
#include "library_operations.h"
#include "temporary_file.h"

enum {
    // The target is a library, at the place library_access found for it: the
    // new file is flushed to the disk before it takes the target's place, and
    // the name after; it takes the name only while the name still is the
    // library that was read and locked (or still free, for a new one).
    OUTPUT_LIBRARY = 1,
    // The target is a file written out of a library into the current
    // directory: a link in its place is replaced itself, never followed; a
    // new file is made with its final mode; nothing is flushed, so the file
    // is whole in place or absent, but when it reaches the disk is left to
    // the system.
    OUTPUT_MEMBER = 2,
    // A library where none stands yet: as OUTPUT_LIBRARY, but made with a
    // new file's mode, as a member is, so that the system gives it the
    // directory's default access list where there is one (a mode set
    // afterwards would narrow that list's mask).
    OUTPUT_NEW_LIBRARY = 3,
};

enum {
    // Copies of at most OUTPUT_GATHER_MOST bytes into a library are read
    // into the output's own buffer and written OUTPUT_GATHER_SIZE bytes at a
    // time: a library of many small members then costs one read per member
    // and few writes. Larger copies go straight from file to file. A member's
    // file, written in one piece, gathers nothing.
    OUTPUT_GATHER_SIZE = 64 * 1024,
    OUTPUT_GATHER_MOST = 16 * 1024,
};

struct SafeOutput {
    char target[LIBRARY_NAME_SIZE];  // its name in the directory
    TemporaryFile file;
    int kind;
    uint32_t gathered;   // bytes in gather not yet written
    uint32_t unstarted;  // bytes written since the disk writes were last started
    // OUTPUT_GATHER_SIZE bytes taken from the heap, not the stack, so that
    // an output fits on the smallest stack a process may be given; NULL for a
    // member, and where memory ran out: every byte then goes straight out.
    uint8_t* gather;
};

// Starts the output for the target of that name in the directory (0: the
// current one); false when no temporary file can be made beside it (nothing
// is left then).
bool output_begin(SafeOutput* output, uint16_t directory, const char* target, int kind);

// The same, but only where the output can be a file without a name
// (temporary_create_unnamed): false otherwise, with nothing made.
bool output_begin_unnamed(SafeOutput* output, uint16_t directory, const char* target, int kind);

// Writes exactly count bytes; false on failure or a short write.
bool output_write(SafeOutput* output, const void* bytes, uint32_t count);

// Copies exactly count bytes from the source's position; false when fewer
// could be copied. The bytes may reach the file only at a later write or at
// the commit, which then fails in the copy's place.
bool output_copy(SafeOutput* output, uint16_t source, uint32_t count);

// The same from a position of the source; the source's own position is left
// where it was, or, for a large copy or into a member's file, behind the
// bytes copied.
bool output_copy_at(SafeOutput* output, uint16_t source, uint32_t position, uint32_t count);

// Writes a rebuilt library as planned: its pieces from the library and from
// the added file (0 when there is none), then its trailer. Where the file
// system lets the new file share blocks with the old ones, the pieces are
// placed so that their blocks are shared, not copied (LIB_PLACE_SHARED);
// elsewhere back to back, byte for byte the plain layout.
bool output_rebuild(SafeOutput* output, LibHandle library, uint16_t added, LibRebuild* rebuild);

// Stores count bytes from the source's first byte in a new library whose
// data area holds *position bytes so far, as output_copy does; *position
// becomes where they begin. Where there are at least LIB_SHARE_LEAST of them
// and the file system lets the output share the source's blocks, they are
// shared, and zero bytes in front of them (when may_align allows that many)
// bring them to the same place within a block as in the source.
bool output_store(SafeOutput* output, uint16_t source, uint32_t count, uint32_t* position, bool may_align);

// Whether a source to be stored holds the bytes its stated length says, as
// far as can be told before it is read: a file under /proc states a length
// of 0 and gives its text only when read, so it would be stored empty. 1
// when the length holds (it is not 0, or the file gives no byte at its
// start), 0 when a file stated empty gives bytes, -1 when that read fails.
int output_length_holds(uint16_t source, ServiceResult stated_length);

// Writes the rebuilt library beside the open library and puts it in its
// place, with the library's own mode, owner, group and extended attributes:
// output_begin, output_rebuild and output_commit in one. Frees the plan.
bool output_library(const OpenLibrary* library, uint16_t added, LibRebuild* rebuild);

// Completes the output: writes what is gathered, gives it the mode, owner
// and group of `like` (NULL for a new file's) and the extended attributes of
// the open file like_handle (0 for none), and puts it in the target's place
// (temporary_commit). Its handle is closed either way; on failure the output
// is abandoned.
bool output_commit(SafeOutput* output, const FileFacts* like, uint16_t like_handle = 0);

// Completes a member's output (OUTPUT_MEMBER) as output_commit does for a
// new file, but only while the target's name is free: OUTPUT_PLACED;
// OUTPUT_TAKEN when something stands there, which is left as it is while
// the output stays open, to be committed over it (output_commit) or
// abandoned; OUTPUT_FAILED when it could not be completed, and is abandoned.
enum { OUTPUT_FAILED = 0, OUTPUT_PLACED = 1, OUTPUT_TAKEN = 2 };
int output_commit_if_free(SafeOutput* output);

// Closes and removes what was written; the target is untouched.
void output_abandon(SafeOutput* output);

#endif
