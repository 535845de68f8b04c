/* Reading a library's trailer: the one place that finds and checks it.
 *
 * The reader's lib_read_directory and every command of the library manager
 * read the trailer through these calls, so a trailer that the reader refuses
 * is refused by all of them in the same way. */
#ifndef BINDLE_FORMAT_LIBRARY_TRAILER_H
#define BINDLE_FORMAT_LIBRARY_TRAILER_H

#include <stdint.h>

#include "library_reader.h"

/* What the end of a library says, checked against the file: its length,
 * trailer_length (at least 10, no more than the length, and room for
 * entry_count records) and entry_count. The members' data, and whatever
 * stands in front of them, end where the trailer begins. */
typedef struct LibTrailerFacts {
    uint32_t length;
    uint32_t trailer_length;
    uint32_t entry_count;
} LibTrailerFacts;

static inline uint32_t lib_data_end(const LibTrailerFacts* facts) { return facts->length - facts->trailer_length; }

/* 1 when the last four bytes are the magic, else 0. */
int lib_has_magic(LibHandle handle);

/* Reads the library's length, its trailer_length and entry_count and checks
 * them; 1 when they are sound, 0 when the trailer is damaged or cannot be
 * read. */
int lib_read_trailer_facts(LibHandle handle, LibTrailerFacts* facts);

enum {
    LIB_DIRECTORY_READ = 1,   /* *directory holds the records */
    LIB_DIRECTORY_EMPTY = 0,  /* a sound trailer of no records: *directory is NULL */
    LIB_DIRECTORY_DAMAGED = -1 /* refused, or memory ran out: *directory is NULL */
};

/* Reads the directory into a new list in directory order (free it with
 * lib_free_directory) and fills *facts. Every record is checked as
 * lib_read_directory says; nothing is kept when one fails. */
int lib_read_directory_facts(LibHandle handle, LibTrailerFacts* facts, LibEntry** directory);

/* Puts the handle at the first byte of the entry's member, counted from the
 * end of the file, and gives that byte's position from the file's start;
 * negative when the entry's position cannot be so far from the end or the
 * seek fails. */
int32_t lib_seek_member(LibHandle handle, const LibEntry* entry);

/* The position of the entry's first data byte from the file's start, for an
 * entry of a directory read with these facts (whose records are checked to
 * lie inside the file). */
static inline uint32_t lib_member_position(const LibTrailerFacts* facts, const LibEntry* entry) {
    return facts->length - entry->end_offset;
}

#endif
