// File services of the programs.
//
// Every call returns a ServiceResult (service_result.h): a handle, a byte
// count, a position or 0 on success, a negative value on failure. A handle is
// never 0: 0 is what callers use for "no file". Names are NUL-terminated
// texts, used as they are. Positions, lengths and counts stay below 2 GiB.
#ifndef BINDLE_SERVICES_FILE_SERVICES_H
#define BINDLE_SERVICES_FILE_SERVICES_H

#include <errno.h>
#include <stddef.h>
#include <stdint.h>

#include "service_result.h"

inline namespace bindle_internal {

enum {
    FILE_MODE_READ = 0,
    FILE_MODE_WRITE = 1,
    FILE_MODE_READ_WRITE = 2,
};

enum {
    SEEK_FROM_START = 0,
    SEEK_FROM_CURRENT = 1,
    SEEK_FROM_END = 2,
};

// Opens an existing file with access mode 0 (read), 1 (write) or 2 (read and
// write); any other mode fails. A directory cannot be opened. A file is
// never given the handle of standard input, output or error (0 to 2), even
// while one of them is closed: a program's messages never go into it.
ServiceResult file_open(const char* name, uint8_t mode);

// What a name or an open handle reaches.
enum FileKind { FILE_KIND_REGULAR, FILE_KIND_DIRECTORY, FILE_KIND_LINK, FILE_KIND_OTHER /* device, FIFO, socket */ };

// Which file a name or an open handle reaches, and what it is.
struct FileFacts {
    uint64_t device;
    uint64_t inode;
    FileKind kind;
    uint32_t mode;    // the permission bits, 07777
    uint32_t owner;   // user and group ids
    uint32_t group;
    ServiceResult length;  // what file_length gives: the length, or its failure
};

// Whether two sets of facts name one file.
inline bool file_facts_same(const FileFacts& first, const FileFacts& second) {
    return first.device == second.device && first.inode == second.inode;
}

// Opens as file_open does and fills *facts (NULL for none) from the look at
// the file that opening takes anyway, so that a file's identity and length
// cost no further call. The length of anything but a regular file is
// measured as file_length measures it.
ServiceResult file_open_facts(const char* name, uint8_t mode, FileFacts* facts);

// Opens the file only if it is a regular file, and never waits doing so: a
// FIFO without a writer, a device or a socket is not opened at all (it is
// looked at first) and gives FILE_NOT_REGULAR, as does a directory; a name
// that leads to nothing gives ENOENT. Links are followed.
enum { FILE_NOT_REGULAR = EINVAL };
ServiceResult file_open_regular(const char* name, uint8_t mode, FileFacts* facts);

// As file_open_regular, except that a symbolic link at the path's last name
// is not followed: the name itself must be a regular file, and a link there
// gives FILE_IS_LINK (directories on the way are followed).
enum { FILE_IS_LINK = ELOOP };
ServiceResult file_open_regular_unfollowed(const char* name, uint8_t mode, FileFacts* facts);

// Whether the file (or link) lies in a directory that every user may write
// and that keeps each user's names from the others (world-writable and
// sticky, as /tmp is), and belongs neither to this process's user nor to
// the directory's owner: another user may have put it there for this user
// to follow or to replace, so that the user's work ends up in a file of
// that user's choosing or owned by that user. The rule the system applies
// in such directories where it is switched on (links followed, files
// opened to be made there), kept by the programs themselves everywhere.
bool file_planted_by_another(const FileFacts& file, const FileFacts& directory);

// The facts of an open handle, or of what a name leads to (links followed),
// or of the name itself (a link is FILE_KIND_LINK); 0 on success.
ServiceResult file_facts(uint16_t handle, FileFacts* facts);
ServiceResult file_name_facts(const char* name, FileFacts* facts);
ServiceResult file_link_facts(const char* name, FileFacts* facts);

// Locks the whole file against other processes that lock it: shared (any
// number of holders, to read) or exclusive (one holder, to change it),
// waiting until the lock is free; with FILE_LOCK_NOW added to the kind it
// does not wait and fails with FILE_LOCK_BUSY while another holds it. The
// lock lasts until the handle is closed. 0 on success.
enum { FILE_LOCK_SHARED = 0, FILE_LOCK_EXCLUSIVE = 1, FILE_LOCK_NOW = 2 };
enum { FILE_LOCK_BUSY = EWOULDBLOCK };
ServiceResult file_lock(uint16_t handle, int kind);

// Directories and the names in them. A directory handle is an open
// directory: every name reached through it is looked up in that directory,
// whatever its path leads to by then. Handle 0 stands for the current
// directory.

// Opens a directory to work in ("" is the current one); a handle or failure.
ServiceResult file_open_directory(const char* path);

// Opens the regular file of that name in the directory as file_open_regular
// does, except that a symbolic link is never followed: a link there gives
// FILE_NOT_REGULAR.
ServiceResult file_open_in(uint16_t directory, const char* name, uint8_t mode, FileFacts* facts);

// The facts of the name itself in the directory (a link is FILE_KIND_LINK);
// 0 on success.
ServiceResult file_name_facts_in(uint16_t directory, const char* name, FileFacts* facts);

// The path under which the handle's file was opened, with its NUL, in
// size bytes; fails with ENOSYS where the system cannot tell.
ServiceResult file_path_of(uint16_t handle, char* path, size_t size);

// Copies the extended attributes that a file's owner may set and that carry
// what the file is allowed or noted to be (security.capability, its access
// list system.posix_acl_access, user.*) from
// the source file to the destination, each as far as the process may set it
// and the file system holds it. Returns how many were copied; a failure
// only when they cannot be listed for another reason than that the system
// has none.
ServiceResult file_copy_attributes(uint16_t destination, uint16_t source);

// Waits that many milliseconds.
void file_pause(uint32_t milliseconds);

// Closes a handle; 0 on success.
ServiceResult file_close(uint16_t handle);

// Reads up to count bytes into the buffer and returns how many were read:
// fewer only at the end of the file, 0 at its end. A count of 0 returns 0
// without touching the file. On failure bytes read before it stay in the
// buffer, but the result is the failure alone.
ServiceResult file_read(uint16_t handle, void* buffer, uint32_t count);

// Reads as file_read does, but at the position from the file's start: the
// handle's own position is neither used nor moved, so that any number of
// threads may read through one handle at once.
ServiceResult file_read_at(uint16_t handle, void* buffer, uint32_t count, uint32_t position);

// Writes count bytes and returns how many were written. A full disk or a
// file-size limit ends the write early with the count written so far, which
// is no failure (callers compare it with what they asked for); any other
// error is a failure. A count of 0 returns 0 without touching the file.
ServiceResult file_write(uint16_t handle, const void* buffer, uint32_t count);

// Moves the position by a signed offset from the start (whence 0), the
// current position (1) or the end (2) and returns the new position from the
// start.
ServiceResult file_seek(uint16_t handle, int32_t offset, uint8_t whence);

// The file's length; the position is left where it was.
ServiceResult file_length(uint16_t handle);

// Copies up to count bytes from the source's position to the destination's
// position and returns the bytes written. The copy ends early at the end of
// the source, having written what it read, and on a full disk as file_write
// does. Both positions end behind the bytes moved. Memory use does not grow
// with the count.
ServiceResult file_copy(uint16_t destination, uint16_t source, uint32_t count);

// Sharing blocks. Where the file system allows it (XFS with reflinks, Btrfs),
// two files can hold the same bytes in the same blocks on the disk: a copy
// that writes no data, and a later write gives the file written its own copy
// of the blocks it changes. Bytes are shared a block of FILE_SHARE_BLOCK
// bytes at a time, and only where they stand at the same place within a
// block in both files.
enum { FILE_SHARE_BLOCK = 4096 };

// Lets the destination share the source's blocks: the count bytes at
// source_position become the destination's bytes at destination_position,
// which may lie beyond its end. Both positions are multiples of
// FILE_SHARE_BLOCK, and so is the count, unless it reaches the source's end;
// the handles' positions stay. 1 when the bytes are shared, 0 when the file
// system cannot share them (nothing changed), else the failure.
ServiceResult file_share(uint16_t destination, uint32_t destination_position, uint16_t source,
                         uint32_t source_position, uint32_t count);

// Deletes a file; 0 on success.
ServiceResult file_delete(const char* name);

// The safe primitives of the editing commands, which must never leave a
// file half-written.

// Creates a new file of that name in the directory (0: the current one),
// open for reading and writing, readable and writable by its owner only;
// fails when anything of that name exists, a link included, so no existing
// file is ever opened.
ServiceResult file_create_exclusive(uint16_t directory, const char* name);

// How many threads making files in the directory (0: the current one) at
// once make them sooner than one: 1, or 2 where the file system makes them
// side by side.
int file_creators_at_once(uint16_t directory);

// Makes sure every byte written to the file is on the disk; 0 on success.
ServiceResult file_flush(uint16_t handle);

// Starts writing the file's data to the disk without waiting for it, so
// that a later file_flush finds less to wait for. 0 on success; a failure
// changes nothing, as file_flush still makes the data durable.
ServiceResult file_start_writeback(uint16_t handle);

// Gives the file the permission bits of `like`, and its owner and group as
// far as the process may give them (a file of another user stays the
// process's own unless the process may give files away); with `like` NULL,
// the bits a new file gets: 0666 less the creation mask. 0 on success.
ServiceResult file_take_mode(uint16_t handle, const FileFacts* like);

// The name under which the file's data are reached: when the name is a
// symbolic link, the full path of the file it leads to; else the name itself.
// Fails when the result does not fit in size bytes with its NUL.
ServiceResult file_resolve_link(const char* name, char* resolved, size_t size);

// The full path of the running program's executable file.
const char* own_program_path(void);

}  // namespace bindle_internal

#endif
