// How the commands write files without ever leaving one half-written.
//
// Output goes to a temporary file in the target's own directory, created
// exclusively under a name from "DATAXXXXXX". Only when everything is
// written does it take the target's place, in one atomic rename; on any
// failure it is removed and the target is as it was. A reader, or a crash,
// therefore sees the old file or the new one, never anything else.
#ifndef BINDLE_TOOL_LIBRARY_WRITER_H
#define BINDLE_TOOL_LIBRARY_WRITER_H

#include <limits.h>
#include <stdint.h>

#include "library_format.h"
#include "library_reader.h"

enum {
    // The target is a library: when its name is a symbolic link, the file the
    // link leads to is replaced and the link stays; the new file is flushed to
    // the disk before it takes the target's place.
    OUTPUT_LIBRARY = 1,
    // The target may be written directly when no file of its name exists (it
    // is created exclusively and removed again on failure); an existing file
    // is replaced through a temporary file. Links are not followed. Nothing
    // is flushed: the file is whole in place or absent, but whether it has
    // reached the disk is left to the system.
    OUTPUT_DIRECT_IF_NEW = 2,
};

enum {
    // Copies of at most OUTPUT_GATHER_MOST bytes are read into the output's
    // own buffer and written OUTPUT_GATHER_SIZE bytes at a time: a library of
    // many small members then costs one read per member and few writes.
    // Larger copies go straight from file to file.
    OUTPUT_GATHER_SIZE = 64 * 1024,
    OUTPUT_GATHER_MOST = 16 * 1024,
};

struct SafeOutput {
    char target[PATH_MAX];
    char temporary[PATH_MAX];
    uint16_t handle;  // the file being written; 0 when none
    bool direct;      // writing the target itself, not a temporary file
    int flags;
    uint32_t gathered;   // bytes in gather not yet written
    uint32_t unstarted;  // bytes written since the disk writes were last started
    uint8_t gather[OUTPUT_GATHER_SIZE];
};

// Starts the output for the named target. false when it cannot be started
// (no temporary file can be made, or the target exists but cannot be opened
// for reading and writing, as a directory cannot, or it is the file open as
// never_over, a handle or 0 for none); nothing is left then.
bool output_begin(SafeOutput* output, const char* target, int flags, uint16_t never_over);

// Writes exactly count bytes; false on failure or a short write.
bool output_write(SafeOutput* output, const void* bytes, uint32_t count);

// Copies exactly count bytes from the source's position; false when fewer
// could be copied. The bytes may reach the file only at a later write or at
// the commit, which then fails in the copy's place.
bool output_copy(SafeOutput* output, uint16_t source, uint32_t count);

// Completes the output: writes what is gathered, flushes it (for
// libraries), gives it the permission bits of permissions_from (a handle, or
// 0 to keep the new file's own), and puts it in the target's place. A
// library's handle then stays open, now on the target, and belongs to the
// caller; any other file is closed before it is put in place, so that a
// failure the system reports only on closing still counts. On failure the
// output is abandoned.
bool output_commit(SafeOutput* output, uint16_t permissions_from);

// Closes and removes what was written; the target is untouched.
void output_abandon(SafeOutput* output);

// A trailer laid out in memory, to be written in one piece.
struct TrailerBuffer {
    uint8_t* bytes;
    uint32_t filled;  // records laid out so far
};

// Makes room for count records, which must not be passed; false when memory
// runs out.
bool trailer_begin(TrailerBuffer* trailer, uint32_t count);

// Lays out the next record.
void trailer_add(TrailerBuffer* trailer, const char name[LIB_NAME_SIZE], uint32_t end_offset, uint32_t size);

// Writes entry_count, the records laid out, trailer_length and the magic;
// frees the buffer either way.
bool output_trailer(SafeOutput* output, TrailerBuffer* trailer);

// Frees the buffer without writing it.
void trailer_free(TrailerBuffer* trailer);

// What the writers read of the library they rebuild or write from.

// The library's length and its trailer_length as they stand in the file;
// false when they cannot be read.
bool read_trailer_tail(LibHandle library, uint32_t* length, uint32_t* trailer_length);

// The first entry whose name equals the name exactly (case counts), or NULL.
const LibEntry* find_member(const LibEntry* directory, const char* name);

// The name field of a member stored from this path: base name and
// extension, drive and directory dropped, the bytes behind the NUL zero.
void member_name_from_path(const char* path, char name[LIB_NAME_SIZE]);

#endif
