/* Reading a library's trailer: the one place that finds and checks it.
 *
 * The reader's lib_read_directory and every command of the library manager
 * read the trailer through these calls, so a trailer that the reader refuses
 * is refused by all of them in the same way. Every read is positioned
 * (file_read_at), so none depends on or moves the handle's position. */
#ifndef BINDLE_FORMAT_LIBRARY_TRAILER_H
#define BINDLE_FORMAT_LIBRARY_TRAILER_H

#include <stdint.h>

#include "library_reader.h"

inline namespace bindle_internal {

/* What the end of a library says, checked against the file: its length,
 * trailer_length (at least 10, no more than the length, and room for
 * entry_count records) and entry_count. The members' data, and whatever
 * stands in front of them, end where the trailer begins. */
typedef struct LibTrailerFacts {
    uint32_t length;
    uint32_t trailer_length;
    uint32_t entry_count;
} LibTrailerFacts;

static inline uint32_t trailer_data_end(const LibTrailerFacts* facts) { return facts->length - facts->trailer_length; }

/* The length of the handle's file, for positions counted from its end:
 * LIB_ERROR_NONE, or why it cannot be had (a failed look, 2 GiB or more). */
LibError trailer_file_length(LibHandle handle, uint32_t* length);

/* Whether a file of this length ends in the magic: LIB_ERROR_NONE, or
 * LIB_ERROR_NOT_LIBRARY, or LIB_ERROR_READ. */
LibError trailer_check_magic(LibHandle handle, uint32_t length);

/* 1 when the last four bytes are the magic, else 0. */
int trailer_has_magic(LibHandle handle);

/* Reads the directory into a new list in directory order, all of it in one
 * block that lib_free_directory frees, and fills *facts. Every record is
 * checked as lib_read_directory says; nothing is kept when one fails. Gives
 * LIB_ERROR_NONE with the list, or the reason with *directory NULL:
 * LIB_ERROR_EMPTY for a sound trailer of no records. */
LibError trailer_read_directory(LibHandle handle, LibTrailerFacts* facts, LibEntry** directory);


/* Where the entry's member begins in a file of this length: LIB_ERROR_NONE,
 * or LIB_ERROR_OUTSIDE when it would begin in front of the file or end
 * behind it. */
LibError trailer_member_position(const LibEntry* entry, uint32_t length, uint32_t* position);

/* Puts the handle at the first byte of the entry's member, counted from the
 * end of the file, and gives that byte's position from the file's start;
 * negative when the entry's position cannot be so far from the end or the
 * seek fails. For the tool, which copies from the handle's position. */
int32_t trailer_seek_member(LibHandle handle, const LibEntry* entry);

}  // namespace bindle_internal

#endif
