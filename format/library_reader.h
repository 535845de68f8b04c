/* The library reader: the calls through which a program opens a library,
 * reads its directory and loads members by name.
 *
 * A library is found from the end of its file, so it may sit behind any
 * other bytes, a program's own executable image among them. The reader
 * keeps no state of its own between calls but each thread's reason for its
 * last failure: everything lives in the handle, the directory list, the
 * loaded members and the mappings, all owned by the caller. It prints
 * nothing, and no call needs more than about 1 KiB of stack. The header
 * serves C and C++ alike; <bindle/reader.hpp> wraps it for C++.
 *
 * Calling order: lib_open, lib_open_read_only or lib_open_self, then
 * lib_read_directory, any number of loads, reads and mappings (lib_load_member
 * by name, lib_find_entry with lib_load_entry, lib_read_entry or
 * lib_map_entry by entry), then lib_free_directory and lib_close. The
 * directory list does not depend on the handle and stays valid after
 * lib_close. A member loaded without a caller buffer is freed with
 * lib_free_member, a mapping released with lib_unmap.
 *
 * Handle 0 is no library: every call given it fails at once and touches no
 * file, so the result of a failed open may be passed on unchecked.
 *
 * Threads and processes. Every read is a positioned read: no call uses or
 * moves the position of the handle's file. So one handle may be used by any
 * number of threads at once, and by a parent and its child after fork, for
 * every call but lib_close, which must come after all the others have
 * returned. A directory list, an index and a mapping are only read once
 * made, so they may be shared between threads as well.
 *
 * Failures. Every call that can fail says so by its result (0, NULL or a
 * negative number) and leaves the reason in lib_last_error, for the calling
 * thread alone, until its next failing reader call; a successful call leaves
 * the reason as it was, as errno does. docs/reader.md lists which call gives
 * which reason.
 */
#ifndef BINDLE_FORMAT_LIBRARY_READER_H
#define BINDLE_FORMAT_LIBRARY_READER_H

#include <stddef.h> /* NULL, which the calls take and give */
#include <stdint.h>

#include "library_format.h"

/* Marks the reader's calls, the only names its libraries show: everything
 * else in them is built hidden. */
#ifndef BINDLE_API
#if defined(_WIN32) && defined(BINDLE_SHARED_LIBRARY)
#define BINDLE_API __declspec(dllexport)
#elif defined(_WIN32) && defined(BINDLE_SHARED_USE)
#define BINDLE_API __declspec(dllimport)
#elif defined(__GNUC__) || defined(__clang__)
#define BINDLE_API __attribute__((visibility("default")))
#else
#define BINDLE_API
#endif
#endif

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

/* Why a reader call failed. */
typedef enum LibError {
    LIB_ERROR_NONE = 0,        /* no reader call of this thread has failed */
    LIB_ERROR_NO_FILE = 1,     /* no file of that name, or the program's own file is unknown */
    LIB_ERROR_ACCESS = 2,      /* the file may not be opened so (permissions, a read-only file) */
    LIB_ERROR_NOT_REGULAR = 3, /* a directory, FIFO, device or socket: no library */
    LIB_ERROR_NOT_LIBRARY = 4, /* the file does not end in the magic "DATA" */
    LIB_ERROR_DAMAGED = 5,     /* the trailer or one of its records does not fit in the file */
    LIB_ERROR_EMPTY = 6,       /* a library without members */
    LIB_ERROR_NO_MEMBER = 7,   /* no member of that name */
    LIB_ERROR_OUTSIDE = 8,     /* the member does not lie inside the file, or the file was cut short */
    LIB_ERROR_READ = 9,        /* the system failed a read */
    LIB_ERROR_MEMORY = 10,     /* memory ran out */
    LIB_ERROR_ARGUMENT = 11,   /* handle 0, or a NULL name, entry, buffer or index */
    LIB_ERROR_TOO_LARGE = 12,  /* the file is 2 GiB or longer */
    LIB_ERROR_OPEN = 13,       /* the system failed the open otherwise (no handle free, a name too long) */
    LIB_ERROR_NO_BYTES = 14,   /* a member of 0 bytes, loaded without a buffer: there is no block to give */
    LIB_ERROR_NO_MAPPING = 15, /* the system or the file cannot map the member: load it instead */
    /* No reason: it gives the type room for every value up to it, so that a
     * reason a later reader adds is a value of the type in C++ too. */
    LIB_ERROR_RANGE = 0x7FFFFFFF
} LibError;

/* The reason for the calling thread's last failed reader call;
 * LIB_ERROR_NONE when none has failed. */
BINDLE_API LibError lib_last_error(void);

/* A short English text for the reason, without a full stop or line end
 * ("not a library"); "unknown error" for a value that is none of them. The
 * text is constant and lives as long as the program. */
BINDLE_API const char* lib_error_text(LibError error);

/* Opens the file for reading and writing and checks that it ends in the
 * magic "DATA". Returns the handle, or 0 when the file cannot be opened so or
 * is not a library (it is then closed again). Only a regular file (links
 * followed) can be a library: a FIFO, device, socket or directory gives 0 at
 * once, without being opened. The handle is never 0, 1 or 2, even while
 * standard input, output or error is closed. */
BINDLE_API LibHandle lib_open(const char* path);

/* The same, for reading only: for programs that never change the library,
 * such as one that reads its own running executable. */
BINDLE_API LibHandle lib_open_read_only(const char* path);

/* Opens the running program's own executable file for reading only, as
 * lib_open_read_only does: the library that the program carries behind its
 * image. Where the system offers a handle on the running file itself (Linux),
 * that file is opened even after its name was given to another file or
 * removed. A program started through the dynamic loader ("ld.so PROGRAM")
 * gets the file mapped as its image while its path still names that file,
 * and no file after that. 0 when the system cannot tell which file that is,
 * when it cannot be opened, and when it carries no library. */
BINDLE_API LibHandle lib_open_self(void);

/* Closes the library; 0 does nothing. */
BINDLE_API void lib_close(LibHandle handle);

/* Reads the directory into a new list in directory order, held in one block
 * of memory. NULL for handle 0, when the library has no records, when memory
 * runs out, when any read fails, and when the trailer is damaged: it does not
 * fit in the file, its records do not fit in it, a name has no NUL, or a
 * record's data do not lie inside the file in front of the trailer. */
BINDLE_API LibEntry* lib_read_directory(LibHandle handle);

/* Frees a list that lib_read_directory gave; NULL is allowed. */
BINDLE_API void lib_free_directory(LibEntry* list);

/* Loads the first member in directory order whose name begins with the
 * given name (byte for byte, case counts; the empty name matches the first
 * member) into the buffer, which must hold the member's size, or into a new
 * block when buffer is NULL. Returns the buffer or the new block. NULL for
 * handle 0, for a NULL name, when no member matches, when memory runs out,
 * for a member of 0 bytes without a buffer, and when the read fails or comes
 * back short. */
BINDLE_API void* lib_load_member(LibHandle handle, const LibEntry* directory, const char* name, void* buffer);

/* The first entry in directory order whose name is exactly the given name
 * (every byte up to its NUL, case counts), or NULL; NULL for a NULL name. */
BINDLE_API const LibEntry* lib_find_entry(const LibEntry* directory, const char* name);

/* Loads the member of this entry as lib_load_member loads the one it finds:
 * into the buffer, which must hold the member's size, or into a new block
 * when buffer is NULL. Returns the buffer or the new block; NULL for a NULL
 * entry and as lib_load_member says. */
BINDLE_API void* lib_load_entry(LibHandle handle, const LibEntry* entry, void* buffer);

/* Reads part of the entry's member: up to count bytes from offset within
 * the member into the buffer, which must hold count bytes. Returns the bytes
 * read: count, fewer when the member ends first, 0 when offset is at or past
 * its end (or count is 0). Negative, with nothing promised of the buffer,
 * for a NULL entry, a NULL buffer with a count, a member that does not lie
 * inside the file (a damaged entry, or a file cut short since its directory
 * was read), and a read that fails or comes back short. */
BINDLE_API int64_t lib_read_entry(LibHandle handle, const LibEntry* entry, uint32_t offset, void* buffer,
                                  uint32_t count);

/* Frees a member that a load gave in a block of its own; NULL is allowed. */
BINDLE_API void lib_free_member(void* block);

/* A view of a member's bytes in memory, made by lib_map_entry. */
typedef struct LibMapping LibMapping;

/* Shows the entry's member in memory without copying it: the pages of the
 * file that hold it are mapped for reading, and the system reads only those
 * the program looks at. Returns the member's first byte and sets *mapping,
 * which lib_unmap releases; the bytes may be read until then, from any
 * thread, also after lib_close. A member of 0 bytes gives a pointer that
 * must not be read and a mapping all the same. NULL, with *mapping NULL, for
 * handle 0, a NULL entry or mapping, a member that does not lie inside the
 * file, and where the system or the file cannot be mapped
 * (LIB_ERROR_NO_MAPPING): load the member instead.
 *
 * A view shows the file as it is: BINDLE's own edits write a new file and
 * rename it into place, so a view (like an open handle) keeps showing the
 * library it was made from. A program that changes the file in place
 * changes what the view shows, and one that cuts the file short makes
 * reading the lost pages end the program (SIGBUS), as with every mapping. */
BINDLE_API const void* lib_map_entry(LibHandle handle, const LibEntry* entry, LibMapping** mapping);

/* Releases a mapping; NULL is allowed. */
BINDLE_API void lib_unmap(LibMapping* mapping);

#ifdef __cplusplus
}
#endif

#endif
