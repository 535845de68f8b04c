/* Writing libraries: where every byte of a new or rebuilt library goes.
 *
 * The library manager builds every library through these calls and never
 * computes a position of the format itself. Each edit is planned as a
 * LibRebuild: the pieces of old bytes, in order, that make up the new data
 * area, then the new trailer, laid out in memory. The plans keep what every
 * writer guarantees: trailer_length = 21 * entry_count + 10, at most 65535
 * members, fewer than 2^31 bytes, and each record's data inside the file in
 * front of the trailer. */
#ifndef BINDLE_FORMAT_LIBRARY_LAYOUT_H
#define BINDLE_FORMAT_LIBRARY_LAYOUT_H

#include <stdint.h>

#include "library_reader.h"
#include "library_trailer.h"

/* The name field of a member stored from this path: base name (at most 8
 * characters) and extension (at most 4, the full stop included), drive and
 * directory dropped, the bytes behind the NUL zero. A path whose name would
 * be "." or ".." (such as "...") gives the empty name, as one that names a
 * directory does: no command could write such a member out. */
void layout_member_name(const char* path, char name[LIB_NAME_SIZE]);

/* 1 when a library of count members and data_length bytes in front of its
 * trailer stays within the format's limits. */
int layout_fits(uint64_t count, uint64_t data_length);

/* A trailer laid out in memory, to be written in one piece. */
typedef struct LibTrailer {
    uint8_t* bytes;
    uint32_t count;     /* records laid out so far */
    uint32_t capacity;
} LibTrailer;

/* Makes room for capacity records; 0 when memory runs out. */
int layout_trailer_begin(LibTrailer* trailer, uint32_t capacity);

/* Lays out the next record: the 13 name bytes as given, end_offset, size. */
void layout_trailer_add(LibTrailer* trailer, const char name[LIB_NAME_SIZE], uint32_t end_offset, uint32_t size);

/* Writes entry_count, trailer_length and the magic around the records and
 * gives the trailer's length in bytes. */
uint32_t layout_trailer_finish(LibTrailer* trailer);

/* Frees the buffer; safe to call twice. */
void layout_trailer_free(LibTrailer* trailer);

/* The trailer of a new library whose members were stored in the order of
 * these entries, data_length bytes in all, each entry's end_offset holding
 * the position of its first byte meanwhile (one after another from the
 * first byte, or with unused bytes between them where blocks are shared):
 * sets each entry's end_offset and lays out its record. 0 when memory runs
 * out. */
int layout_plan_create(LibEntry* stored, uint32_t count, uint32_t data_length, LibTrailer* trailer);

/* A run of bytes of the new data area: from the old library, or from the
 * file being added; `gap` zero bytes go in front of it (layout_rebuild_place). */
typedef struct LibPiece {
    int from_added;
    uint32_t position;
    uint32_t length;
    uint32_t gap;
    uint32_t destination; /* where its first byte goes in the new file */
    /* Fewer than LIB_SHARE_BLOCK old bytes that no record covers, as the
     * zero bytes that an earlier shared placement put in front of a piece:
     * a shared placement leaves such a run out, so that they never pile up
     * edit after edit. The writer clears it for a run that holds anything
     * but zero bytes, which stays. */
    int unused;
    int left_out; /* the placement made last leaves it out */
} LibPiece;

/* A rebuilt library: its data area piece by piece, then its trailer. Until
 * layout_rebuild_trailer lays them out, the records hold, in place of their
 * end_offset, the member's position in the new file as if its pieces stood
 * back to back. */
typedef struct LibRebuild {
    LibPiece* pieces;
    int piece_count;
    LibTrailer trailer;
    uint32_t length;
} LibRebuild;

/* Sharing blocks. Where the file system lets two files share blocks (a copy
 * that costs no data written), a piece of old bytes can be shared with the
 * new file only when it lands at the same place within a block of
 * LIB_SHARE_BLOCK bytes as it stood in its own file. A shared placement
 * therefore puts up to LIB_SHARE_BLOCK - 1 zero bytes in front of each piece
 * of at least LIB_SHARE_LEAST bytes that would land elsewhere: unused bytes,
 * which no record covers, between the pieces; and it leaves out the unused
 * zero bytes of earlier such placements. The records keep their order
 * and every library stays valid; an unshared placement is the plain layout,
 * the pieces back to back. */
enum {
    LIB_SHARE_BLOCK = 4096,
    LIB_SHARE_LEAST = 64 * 1024,
};
enum { LIB_PLACE_BACK_TO_BACK = 0, LIB_PLACE_SHARED = 1 };

/* The zero bytes a shared placement puts in front of length bytes that
 * stand at source_position in their own file and would land at position:
 * what brings them to the same place within a block when there are at least
 * LIB_SHARE_LEAST of them, else 0. */
uint32_t layout_share_gap(uint32_t source_position, uint32_t position, uint32_t length);

/* Places the pieces as the placement asks, sets each one's gap and
 * destination and the new length. 0 when the shared placement would pass the
 * format's limits (the plain one never does: the plans check it); the plan
 * is then placed back to back. May be called again with another placement. */
int layout_rebuild_place(LibRebuild* rebuild, int placement);

/* The first piece of at least LIB_SHARE_LEAST bytes that the placement made
 * last puts elsewhere than the plain layout does (behind a gap, or behind a
 * run left out), or -1 when there is none. */
int layout_rebuild_first_moved(const LibRebuild* rebuild);

/* Lays out the records' end_offsets for the placement made last and writes
 * entry_count, trailer_length and the magic; gives the trailer's length.
 * Once only. */
uint32_t layout_rebuild_trailer(LibRebuild* rebuild);

enum {
    LIB_ADD_AT_TOP = 0,         /* the new data at position 0, in front of all */
    LIB_ADD_BEFORE_TRAILER = 1  /* the new data behind all others, so that
                                   whatever begins the file stays first */
};

/* Which of the two an add takes: in front of the trailer when the file
 * begins with a program image, which must stay where the system's loader
 * looks for it (an ELF header; a script's "#!"; a DOS "MZ" header, which
 * plain DOS, NE, LE and PE images begin with; a Mach-O header, 32 or 64 bits
 * or universal, in either byte order); at the top otherwise. */
int layout_add_placement(LibHandle library, const LibTrailerFacts* facts);

/* Adding added_size bytes, stored under the name from path, as the last
 * record. 0 when the library would pass the format's limits or memory runs
 * out. Placed back to back. */
int layout_plan_add(const LibTrailerFacts* facts, const LibEntry* directory, const char* path, uint32_t added_size,
                 int placement, LibRebuild* rebuild);

/* The same, replacing the member of this entry (one of the directory's, or
 * NULL for none): its data and its record go, the new data go where an add
 * puts them and the new record last, all in one rebuild. When the replaced
 * member's data begin the file of a program (LIB_ADD_BEFORE_TRAILER), they
 * are the program's image: the new data then go where they began, at the
 * top, so that the file still begins with the program. 0 also when another
 * member's data overlap the replaced member's. */
int layout_plan_replace(const LibTrailerFacts* facts, const LibEntry* directory, const LibEntry* replaced,
                     const char* path, uint32_t added_size, int placement, LibRebuild* rebuild);

/* Removing the member of this entry (one of the directory's), its data and
 * its record. 0 when another member's data overlap its data, which would go
 * with it, or memory runs out. Placed back to back. */
int layout_plan_delete(const LibTrailerFacts* facts, const LibEntry* directory, const LibEntry* deleted,
                    LibRebuild* rebuild);

/* Frees what a plan holds. */
void layout_rebuild_free(LibRebuild* rebuild);

/* The position in the file of the record at this place in the directory. */
uint32_t layout_record_position(const LibTrailerFacts* facts, uint32_t index);

/* The record of the entry as it stands, and as it is after a rename: the new
 * name (at most 12 characters are kept) and its NUL over the start of the
 * name field; the bytes behind it, end_offset and size stay. */
void layout_record_of(const LibEntry* entry, uint8_t record[LIB_RECORD_SIZE]);
void layout_rename_record(uint8_t record[LIB_RECORD_SIZE], const char* new_name);

/* 1 when the members' sizes add up to no more than the data in front of
 * the trailer: a sound library, whose members never share bytes, cannot hold
 * more. */
int layout_sizes_fit(const LibTrailerFacts* facts, const LibEntry* directory);

#endif
