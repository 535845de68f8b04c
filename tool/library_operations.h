// The operations of the library manager. They print nothing and report
// only through their results; the commands turn those into messages.
//
// Every operation that changes a library's length builds the complete new
// library in a temporary file beside it and puts it in place in one atomic
// step (see library_writer.h): whatever fails, the library is exactly as
// before. A rename rewrites one record in place, flushes it, and puts the
// old record back when that fails. Every
// library written keeps trailer_length = 21 * entry_count + 10, at most
// 65535 members and fewer than 2^31 bytes.
#ifndef BINDLE_TOOL_LIBRARY_OPERATIONS_H
#define BINDLE_TOOL_LIBRARY_OPERATIONS_H

#include "library_reader.h"
#include "list_file.h"

// Writes a new library of every listed file that can be opened, in list
// order, under the library's name, replacing a file of that name. Returns
// the directory of the stored members (free it with lib_free_directory), or
// NULL, with any existing file of that name untouched, when none of the
// files can be stored, an existing file of the name cannot be opened for
// reading and writing, any read or write fails, memory runs out or the
// library would pass the format's limits. A listed name that is the library
// itself is skipped, as it is being replaced.
LibEntry* lib_create(const char* library_name, const ListNode* list);

// Results of lib_add_file.
enum {
    ADD_DONE = 1,
    ADD_CANNOT_OPEN = 0,  // the file to add cannot be opened
    ADD_FAILED = -1,      // anything after that; the library is untouched
};

// Puts the file's data in front of all members of the open library, given
// its directory just read, and its record last in the directory, under its
// base name and extension. On ADD_DONE *library has been closed and replaced
// by a handle on the grown library.
int lib_add_file(LibHandle* library, const LibEntry* directory, const char* library_name, const char* file_name);

// Removes the first member whose name equals member_name exactly, given the
// library's directory just read. Returns the handle of the rebuilt library,
// which replaces the caller's handle (that one is closed); or 0 when no
// member has the name, another member's data overlap its data, or anything
// fails, with the library and the caller's handle untouched.
LibHandle lib_delete_file(LibHandle library, const char* library_name, const LibEntry* directory,
                          const char* member_name);

// Results of lib_extract_file.
enum {
    EXTRACT_DONE = 1,
    EXTRACT_NOT_FOUND = 0,  // no member of that name
    EXTRACT_FAILED = -1,    // the member could not be written; no partial file is left
};

// Writes the first member whose name equals the given name exactly to a file
// of that name in the current directory, replacing a file there. A name that
// holds '/' or '\', or is empty, "." or "..", is never written.
int lib_extract_file(LibHandle library, const LibEntry* directory, const char* member_name);

// The same for one entry of the directory.
int lib_extract_entry(LibHandle library, const LibEntry* entry);

// Results of lib_rename_file.
enum {
    RENAME_DONE = 1,
    RENAME_NOT_FOUND = 0,  // no record's name begins with the old name
    RENAME_FAILED = -1,    // reading or writing the record failed; the library is as it was
};

// Gives the first record whose name begins with old_name the new name (at
// most 12 characters are kept) in place; the bytes of the name field behind
// the new NUL, end_offset and size stay as they were.
int lib_rename_file(LibHandle library, const char* old_name, const char* new_name);

#endif
