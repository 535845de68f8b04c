// The operations of the library manager. They print nothing and report
// only through their results; the commands turn those into messages.
//
// Every operation that changes a library's length builds the complete new
// library in a temporary file beside it and puts it in place in one atomic
// step (library_writer.h): whatever fails, the library is exactly as before.
// A rename rewrites one record in place, flushes it, and puts the old record
// back when that fails. Every library written keeps trailer_length =
// 21 * entry_count + 10, at most 65535 members and fewer than 2^31 bytes.
//
// Handles: an operation never replaces, closes or keeps the caller's handle
// of the library. One that puts a new library in the old one's place closes
// the new file itself; the caller's handle then reaches the old file, which
// no longer has the library's name, and serves only to be closed (which
// also lets the next command waiting for the library go on).
#ifndef BINDLE_TOOL_LIBRARY_OPERATIONS_H
#define BINDLE_TOOL_LIBRARY_OPERATIONS_H

#include "file_services.h"
#include "library_access.h"
#include "library_reader.h"
#include "library_trailer.h"
#include "list_file.h"

// The library a command works on: open, and for a change locked and placed
// (library_access.h), with what its trailer says and its directory, read
// under the lock.
struct OpenLibrary {
    LibHandle handle;
    LibraryPlace place;         // where it lies, for the commands that change it
    FileFacts file;             // the file's identity, mode, owner and group
    LibTrailerFacts trailer;
    const LibEntry* directory;  // NULL for a library without members
};

// A member that library_create stored: its entry first, so that the result is
// a LibEntry list that lib_free_directory frees, then the list's name it was
// stored from (which lives as long as the list).
struct CreatedMember {
    LibEntry entry;
    const char* source;
};

// The list name that an entry of library_create's result was stored from.
inline const char* library_created_source(const LibEntry* entry) {
    return reinterpret_cast<const CreatedMember*>(entry)->source;
}

// Writes a new library of every listed regular file that can be opened, in
// list order, under the library's name, replacing a regular file of that
// name (which it locks meanwhile) and keeping that file's mode, owner and
// group. Returns the directory of the stored members (free it with
// lib_free_directory), or NULL, with any existing file of that name
// untouched, when none of the files can be stored, an existing file of the
// name is not a regular file or cannot be opened for reading and writing,
// any read or write fails, memory runs out or the library would pass the
// format's limits, a listed file is the file being replaced (its data would
// be lost), a listed file says it is empty but gives bytes, or the existing
// file is another user's in a directory everyone may write. A listed name
// that gives an empty member name (such as "C:", "dir/" or "..."), which
// no command could reach, is skipped. The entries are CreatedMembers.
LibEntry* library_create(const char* library_name, const ListNode* list);

// Results of library_add_file and library_update_file.
enum {
    ADD_DONE = 1,
    ADD_CANNOT_OPEN = 0,  // the file to add is not a regular file that can be read
    ADD_FAILED = -1,      // anything after that; the library is untouched
};

// Stores the file under its base name and extension, its record last in
// the directory. Its data go in front of all members, or, when the library
// file begins with a program image, behind them all, in front of the
// trailer, so that the program still starts (layout_add_placement). The
// library's own file, and a file whose member name would be empty, are
// refused (ADD_FAILED).
int library_add_file(const OpenLibrary* library, const char* library_name, const char* file_name);

// The same, replacing the first member of the file's member name, its data
// and its record, in the same rebuild; a plain add when there is none.
int library_update_file(const OpenLibrary* library, const char* library_name, const char* file_name);

// Results of library_delete_file.
enum {
    DELETE_DONE = 1,
    DELETE_NOT_FOUND = 0,  // no member of that name
    DELETE_FAILED = -1,    // anything else; the library is untouched
};

// Removes the first member whose name equals member_name exactly, its data
// and its record. Another member whose data overlap its data makes it fail.
int library_delete_file(const OpenLibrary* library, const char* library_name, const char* member_name);

// Results of library_extract_file.
enum {
    EXTRACT_DONE = 1,
    EXTRACT_NOT_FOUND = 0,  // no member of that name
    EXTRACT_FAILED = -1,    // the member could not be written; no partial file is left
};

// Writes the first member whose name equals the given name exactly to a file
// of that name in the current directory, replacing a regular file there
// (keeping its mode) or a link (the link itself, never what it leads to). A
// name that holds '/' or '\', or is empty, "." or "..", is never written, nor
// one under which a directory, device, FIFO or socket stands, nor one that
// is the library itself, nor over a file that cannot be written.
int library_extract_file(const OpenLibrary* library, const char* member_name);

// The same for one entry of the directory.
int library_extract_entry(const OpenLibrary* library, const LibEntry* entry);

// Results of library_rename_file.
enum {
    RENAME_DONE = 1,
    RENAME_NOT_FOUND = 0,  // no record's name begins with the old name
    RENAME_FAILED = -1,    // writing the record failed; the library is as it was
};

// Gives the first record whose name begins with old_name the new name (at
// most 12 characters are kept) in place; the bytes of the name field behind
// the new NUL, end_offset and size stay as they were.
int library_rename_file(const OpenLibrary* library, const char* old_name, const char* new_name);

#endif
