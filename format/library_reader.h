/* The library reader: the calls through which a program opens a library,
 * reads its directory and loads members by name.
 *
 * A library is found from the end of its file, so it may sit behind any
 * other bytes, a program's own executable image among them. The reader
 * keeps no state: everything lives in the handle, the directory list and the
 * loaded members, all owned by the caller. It prints nothing. The header
 * serves C and C++ alike.
 *
 * Calling order: lib_open, lib_open_read_only or lib_open_self, then
 * lib_read_directory, any number of loads and reads (lib_load_member by
 * name, lib_find_entry with lib_load_entry or lib_read_entry by entry), then
 * lib_free_directory and lib_close. The directory list does not depend on
 * the handle and stays valid after lib_close. A member loaded without a
 * caller buffer is freed with lib_free_member.
 *
 * Handle 0 is no library: every call given it fails at once and touches no
 * file, so the result of a failed open may be passed on unchecked.
 */
#ifndef BINDLE_FORMAT_LIBRARY_READER_H
#define BINDLE_FORMAT_LIBRARY_READER_H

#include <stddef.h> /* NULL, which the calls take and give */
#include <stdint.h>

#include "library_format.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The handle of an open library; 0 means that none is open. */
typedef uint16_t LibHandle;

/* One directory record, a node of a list in directory order. */
typedef struct LibEntry {
    char name[LIB_NAME_SIZE]; /* as stored: the name, its NUL and whatever follows */
    uint32_t end_offset;      /* bytes from the member's first byte to the end of the file */
    uint32_t size;            /* the member's length in bytes */
    struct LibEntry* next;    /* the next record, NULL for the last */
} LibEntry;

/* Opens the file for reading and writing and checks that it ends in the
 * magic "DATA". Returns the handle, or 0 when the file cannot be opened so or
 * is not a library (it is then closed again). Only a regular file (links
 * followed) can be a library: a FIFO, device, socket or directory gives 0 at
 * once, without being opened. */
LibHandle lib_open(const char* path);

/* The same, for reading only: for programs that never change the library,
 * such as one that reads its own running executable. */
LibHandle lib_open_read_only(const char* path);

/* Opens the running program's own executable file for reading only, as
 * lib_open_read_only does: the library that the program carries behind its
 * image. 0 when the system cannot tell which file that is, when it cannot be
 * opened, and when it carries no library. */
LibHandle lib_open_self(void);

/* Closes the library; 0 does nothing. */
void lib_close(LibHandle handle);

/* Reads the directory into a new list in directory order. NULL for handle
 * 0, when the library has no records, when memory runs out (nothing is kept
 * then), when any read fails, and when the trailer is damaged: it does not
 * fit in the file, its records do not fit in it, a name has no NUL, or a
 * record's data do not lie inside the file in front of the trailer. */
LibEntry* lib_read_directory(LibHandle handle);

/* Frees every node of a list; NULL is allowed. */
void lib_free_directory(LibEntry* list);

/* Loads the first member in directory order whose name begins with the
 * given name (byte for byte, case counts; the empty name matches the first
 * member) into the buffer, which must hold the member's size, or into a new
 * block when buffer is NULL. Returns the buffer or the new block. NULL for
 * handle 0, for a NULL name, when no member matches, when memory runs out,
 * for a member of 0 bytes without a buffer, and when the read fails or comes
 * back short. */
void* lib_load_member(LibHandle handle, const LibEntry* directory, const char* name, void* buffer);

/* The first entry in directory order whose name is exactly the given name
 * (every byte up to its NUL, case counts), or NULL; NULL for a NULL name. */
const LibEntry* lib_find_entry(const LibEntry* directory, const char* name);

/* Loads the member of this entry as lib_load_member loads the one it finds:
 * into the buffer, which must hold the member's size, or into a new block
 * when buffer is NULL. Returns the buffer or the new block; NULL for a NULL
 * entry and as lib_load_member says. */
void* lib_load_entry(LibHandle handle, const LibEntry* entry, void* buffer);

/* Reads part of the entry's member: up to count bytes from offset within
 * the member into the buffer, which must hold count bytes. Returns the bytes
 * read: count, fewer when the member ends first, 0 when offset is at or past
 * its end (or count is 0). Negative, with nothing promised of the buffer,
 * for a NULL entry, a NULL buffer with a count, a member that does not lie
 * inside the file (a damaged entry, or a file cut short since its directory
 * was read), and a read that fails or comes back short. */
int64_t lib_read_entry(LibHandle handle, const LibEntry* entry, uint32_t offset, void* buffer, uint32_t count);

/* Frees a member that a load gave in a block of its own; NULL is allowed. */
void lib_free_member(void* block);

#ifdef __cplusplus
}
#endif

#endif
