#include "library_layout.h"

#include <algorithm>

#include "file_services.h"
#include "library_lookup.h"
#include "memory_services.h"
#include "text_helpers.h"

namespace {

// The bytes of a record that a trailer of `count` records puts at `index`.
uint8_t* record_at(const LibTrailer* trailer, uint32_t index) {
    return trailer->bytes + LIB_COUNT_SIZE + LIB_RECORD_SIZE * index;
}

// With a length of 131, an end_offset of 131 is position 0 and one of 81 is position 50.
uint32_t position_of(const LibEntry* entry, const LibTrailerFacts* facts) { return facts->length - entry->end_offset; }

// Blocks that only touch do not overlap, and an empty block overlaps nothing.
bool overlap(uint32_t a_position, uint32_t a_size, uint32_t b_position, uint32_t b_size) {
    return a_size > 0 && b_size > 0 && a_position < b_position + b_size && b_position < a_position + a_size;
}

// Where a block lands once the deleted bytes are gone: in front of them it
// stays, behind them it moves up; an empty block inside them (which holds
// nothing) lands where they began.
uint32_t position_after_delete(uint32_t position, uint32_t deleted_position, uint32_t deleted_size) {
    if (position < deleted_position) return position;
    // With 50 bytes deleted at 100, a block at 150 lands at 100 and one at 180 at 130.
    if (position >= deleted_position + deleted_size) return position - deleted_size;
    return deleted_position;
}

void add_piece(LibRebuild* rebuild, int from_added, uint32_t position, uint32_t length, int unused = 0) {
    if (length > 0) rebuild->pieces[rebuild->piece_count++] = LibPiece{from_added, position, length, 0, 0, unused, 0};
}

// Where a member that the plain layout puts at `position` goes: behind
// every gap of the pieces that begin at or before it there, and without the
// bytes of those left out in front of it.
uint32_t placed_position(const LibRebuild* rebuild, uint32_t position) {
    uint32_t plain = 0;
    int64_t shift = 0;
    for (int i = 0; i < rebuild->piece_count && plain <= position; ++i) {
        const LibPiece& piece = rebuild->pieces[i];
        shift += piece.gap;
        if (piece.left_out) shift -= std::min(piece.length, position - plain);
        plain += piece.length;
    }
    return static_cast<uint32_t>(position + shift);
}

// The runs of old bytes that no record covers and that are shorter than a
// block, in the order of the file. A run inside a member's data is covered.
struct Run {
    uint32_t start, end;
};

struct UnusedRuns {
    Run* runs;
    uint32_t count;
};

UnusedRuns unused_runs(const LibTrailerFacts* facts, const LibEntry* directory) {
    uint32_t count = directory_count(directory);
    Run* covered = count ? static_cast<Run*>(mem_alloc(static_cast<uint32_t>(sizeof(Run)) * (count + 1))) : nullptr;
    if (!covered) return UnusedRuns{nullptr, 0};
    uint32_t used = 0;
    for (const LibEntry* entry = directory; entry; entry = entry->next)
        if (entry->size > 0) covered[used++] = Run{position_of(entry, facts), position_of(entry, facts) + entry->size};
    std::sort(covered, covered + used, [](const Run& a, const Run& b) { return a.start < b.start; });
    // The runs between the covered ones overwrite them from the front: the
    // n-th run is written only once the n-th covered range has been read.
    uint32_t runs = 0, end = 0;
    for (uint32_t i = 0; i <= used; ++i) {
        uint32_t start = i < used ? covered[i].start : trailer_data_end(facts);
        uint32_t next_end = i < used ? std::max(end, covered[i].end) : end;
        if (start > end && start - end < LIB_SHARE_BLOCK) covered[runs++] = Run{end, start};
        end = next_end;
    }
    return UnusedRuns{covered, runs};
}

// Adds the old bytes from position on, length of them, as pieces: the short
// runs that no record covers apart, as unused pieces.
void add_old_bytes(LibRebuild* rebuild, const UnusedRuns& unused, uint32_t position, uint32_t length) {
    uint32_t end = position + length;
    for (uint32_t i = 0; i < unused.count; ++i) {
        uint32_t start = std::max(unused.runs[i].start, position), stop = std::min(unused.runs[i].end, end);
        if (start >= stop) continue;
        add_piece(rebuild, 0, position, start - position);
        add_piece(rebuild, 0, start, stop - start, 1);
        position = stop;
    }
    add_piece(rebuild, 0, position, end - position);
}

// Every plan holds room for the pieces of the old bytes around every unused
// run, the added data and the pieces on both sides of a removed member.
bool begin_rebuild(LibRebuild* rebuild, uint32_t count, uint32_t old_count) {
    rebuild->piece_count = 0;
    rebuild->length = 0;
    uint32_t capacity = 2 * old_count + 6;
    rebuild->pieces = static_cast<LibPiece*>(mem_alloc(static_cast<uint32_t>(sizeof(LibPiece)) * capacity));
    if (!rebuild->pieces) return false;
    if (layout_trailer_begin(&rebuild->trailer, count)) return true;
    mem_free(rebuild->pieces);
    rebuild->pieces = nullptr;
    return false;
}

// Reads count bytes at a position of the file; false when they cannot be.
bool read_at(LibHandle library, uint32_t position, uint8_t* bytes, uint32_t count) {
    return file_seek(library, static_cast<int32_t>(position), SEEK_FROM_START) >= 0 &&
           file_read(library, bytes, count) == static_cast<ServiceResult>(count);
}

// The first four bytes of the program images that begin a file: ELF, and
// Mach-O (32 and 64 bits, and universal) in both byte orders. A DOS "MZ"
// header (plain DOS, NE, LE and PE images) and a script's "#!" are known by
// two bytes.
const uint8_t program_magics[][4] = {
    {0x7F, 'E', 'L', 'F'},
    {0xFE, 0xED, 0xFA, 0xCE}, {0xCE, 0xFA, 0xED, 0xFE},
    {0xFE, 0xED, 0xFA, 0xCF}, {0xCF, 0xFA, 0xED, 0xFE},
    {0xCA, 0xFE, 0xBA, 0xBE}, {0xBE, 0xBA, 0xFE, 0xCA},
};

// split_path looks at the first 80 characters of a path only, so the member
// name of a longer path would come from its middle. It is made from the last
// component instead: a long path is cut to what the name is made of, the
// last component's first 8 characters in front of its last full stop and
// the first 4 from that full stop on, behind a separator when the path had
// one (or behind the drive of a path without one), which split_path then
// splits as it would the whole path.
enum { SHORT_FORM_SIZE = 2 + (PATH_NAME_SIZE - 1) + (PATH_EXTENSION_SIZE - 1) + 1 };

const char* short_form(const char* path, char shorter[SHORT_FORM_SIZE]) {
    const char* last = path;
    for (const char* c = path; *c; ++c)
        if (*c == '/' || *c == '\\') last = c + 1;
    char* out = shorter;
    if (last != path) {
        *out++ = '/';
    } else if (path[0] != '\0' && path[1] == ':') {
        *out++ = path[0];
        *out++ = ':';
        last = path + 2;
    }
    const char* dot = nullptr;
    for (const char* c = last; *c; ++c)
        if (*c == '.') dot = c;
    const char* base_end = dot ? dot : last + text_length(last);
    for (const char* c = last; c < base_end && c < last + PATH_NAME_SIZE - 1; ++c) *out++ = *c;
    for (size_t i = 0; dot && dot[i] != '\0' && i < PATH_EXTENSION_SIZE - 1; ++i) *out++ = dot[i];
    *out = '\0';
    return shorter;
}

}  // namespace

void layout_member_name(const char* path, char name[LIB_NAME_SIZE]) {
    char base[PATH_NAME_SIZE];
    char extension[PATH_EXTENSION_SIZE];
    char shorter[SHORT_FORM_SIZE];
    while (*path == ' ') ++path;
    if (text_length(path) > PATH_CONSIDERED) path = short_form(path, shorter);
    split_path(path, nullptr, nullptr, base, extension);
    mem_fill(name, 0, LIB_NAME_SIZE);
    text_append(text_copy(name, base), extension);
    // "..." gives ".": a name that means a directory is no member a command
    // could write out, so it is no name at all.
    if (text_compare(name, ".") == 0 || text_compare(name, "..") == 0) mem_fill(name, 0, LIB_NAME_SIZE);
}

int layout_fits(uint64_t count, uint64_t data_length) {
    return count <= LIB_ENTRIES_MOST && data_length + lib_trailer_length(static_cast<uint32_t>(count)) < LIB_LENGTH_LIMIT;
}

int layout_trailer_begin(LibTrailer* trailer, uint32_t capacity) {
    trailer->count = 0;
    trailer->capacity = capacity;
    trailer->bytes = static_cast<uint8_t*>(mem_alloc(lib_trailer_length(capacity)));
    return trailer->bytes != nullptr;
}

void layout_trailer_add(LibTrailer* trailer, const char name[LIB_NAME_SIZE], uint32_t end_offset, uint32_t size) {
    lib_put_record(record_at(trailer, trailer->count), name, end_offset, size);
    ++trailer->count;
}

uint32_t layout_trailer_finish(LibTrailer* trailer) {
    uint32_t length = lib_trailer_length(trailer->count);
    lib_put_u16(trailer->bytes, trailer->count);
    lib_put_trailer_tail(trailer->bytes + length - LIB_TRAILER_TAIL, trailer->count);
    return length;
}

void layout_trailer_free(LibTrailer* trailer) {
    mem_free(trailer->bytes);
    trailer->bytes = nullptr;
}

int layout_plan_create(LibEntry* stored, uint32_t count, uint32_t data_length, LibTrailer* trailer) {
    if (!layout_trailer_begin(trailer, count)) return 0;
    uint32_t length = data_length + lib_trailer_length(count);
    for (LibEntry* entry = stored; entry; entry = entry->next) {
        entry->end_offset = length - entry->end_offset;
        layout_trailer_add(trailer, entry->name, entry->end_offset, entry->size);
    }
    return 1;
}

uint32_t layout_share_gap(uint32_t source_position, uint32_t position, uint32_t length) {
    if (length < LIB_SHARE_LEAST) return 0;
    return (source_position - position) % LIB_SHARE_BLOCK;
}

int layout_rebuild_place(LibRebuild* rebuild, int placement) {
    uint32_t destination = 0;
    uint64_t gaps = 0;
    for (int i = 0; i < rebuild->piece_count; ++i) {
        LibPiece& piece = rebuild->pieces[i];
        piece.left_out = placement == LIB_PLACE_SHARED && piece.unused;
        piece.gap = placement == LIB_PLACE_SHARED && !piece.left_out
                        ? layout_share_gap(piece.position, destination, piece.length)
                        : 0;
        gaps += piece.gap;
        piece.destination = destination + piece.gap;
        destination = piece.destination + (piece.left_out ? 0 : piece.length);
    }
    if (gaps > 0 && !layout_fits(rebuild->trailer.capacity, destination)) {
        layout_rebuild_place(rebuild, LIB_PLACE_BACK_TO_BACK);
        return 0;
    }
    rebuild->length = destination + lib_trailer_length(rebuild->trailer.capacity);
    return 1;
}

int layout_rebuild_first_moved(const LibRebuild* rebuild) {
    uint32_t plain = 0;
    for (int i = 0; i < rebuild->piece_count; ++i) {
        const LibPiece& piece = rebuild->pieces[i];
        if (piece.length >= LIB_SHARE_LEAST && !piece.left_out && piece.destination != plain) return i;
        plain += piece.length;
    }
    return -1;
}

uint32_t layout_rebuild_trailer(LibRebuild* rebuild) {
    LibTrailer* trailer = &rebuild->trailer;
    for (uint32_t i = 0; i < trailer->count; ++i) {
        uint8_t* field = record_at(trailer, i) + LIB_RECORD_END_OFFSET;
        lib_put_u32(field, rebuild->length - placed_position(rebuild, lib_get_u32(field)));
    }
    return layout_trailer_finish(trailer);
}

int layout_add_placement(LibHandle library, const LibTrailerFacts* facts) {
    uint32_t data_end = trailer_data_end(facts);
    uint8_t start[4] = {0, 0, 0, 0};
    uint32_t looked = data_end < 4 ? data_end : 4;
    if (!read_at(library, 0, start, looked)) return -1;
    bool program = looked >= 2 && ((start[0] == '#' && start[1] == '!') || (start[0] == 'M' && start[1] == 'Z'));
    for (const uint8_t* magic : program_magics)
        program = program || (looked == 4 && start[0] == magic[0] && start[1] == magic[1] && start[2] == magic[2] &&
                              start[3] == magic[3]);
    return program ? LIB_ADD_BEFORE_TRAILER : LIB_ADD_AT_TOP;
}

int layout_plan_add(const LibTrailerFacts* facts, const LibEntry* directory, const char* path, uint32_t added_size,
                 int placement, LibRebuild* rebuild) {
    return layout_plan_replace(facts, directory, nullptr, path, added_size, placement, rebuild);
}

int layout_plan_replace(const LibTrailerFacts* facts, const LibEntry* directory, const LibEntry* replaced,
                     const char* path, uint32_t added_size, int placement, LibRebuild* rebuild) {
    uint32_t gone_position = replaced ? position_of(replaced, facts) : 0;
    uint32_t gone_size = replaced ? replaced->size : 0;
    // Data that other members share with the replaced one cannot go.
    for (const LibEntry* entry = replaced ? directory : nullptr; entry; entry = entry->next)
        if (entry != replaced && overlap(position_of(entry, facts), entry->size, gone_position, gone_size)) return 0;
    // The member that begins a program file is the program's image: its
    // successor takes its place, so that the file still begins with the
    // program, as it would with the new data at the top.
    if (placement == LIB_ADD_BEFORE_TRAILER && replaced && gone_position == 0 && gone_size > 0)
        placement = LIB_ADD_AT_TOP;
    uint32_t count = directory_count(directory) - (replaced ? 1 : 0) + 1;
    uint32_t old_data = trailer_data_end(facts) - gone_size;  // the old data that stay
    if (!layout_fits(count, static_cast<uint64_t>(added_size) + old_data)) return 0;
    if (!begin_rebuild(rebuild, count, directory_count(directory))) return 0;
    // The old blocks move by the added bytes when these go first.
    uint32_t shift = placement == LIB_ADD_AT_TOP ? added_size : 0;
    uint32_t added_position = placement == LIB_ADD_AT_TOP ? 0 : old_data;
    if (placement == LIB_ADD_AT_TOP) add_piece(rebuild, 1, 0, added_size);
    UnusedRuns unused = unused_runs(facts, directory);
    if (replaced) {
        add_old_bytes(rebuild, unused, 0, gone_position);
        add_old_bytes(rebuild, unused, gone_position + gone_size, trailer_data_end(facts) - gone_position - gone_size);
    } else {
        add_old_bytes(rebuild, unused, 0, old_data);
    }
    mem_free(unused.runs);
    if (placement != LIB_ADD_AT_TOP) add_piece(rebuild, 1, 0, added_size);
    for (const LibEntry* entry = directory; entry; entry = entry->next)
        if (entry != replaced)
            layout_trailer_add(&rebuild->trailer, entry->name,
                            shift + position_after_delete(position_of(entry, facts), gone_position, gone_size),
                            entry->size);
    char name[LIB_NAME_SIZE];
    layout_member_name(path, name);
    layout_trailer_add(&rebuild->trailer, name, added_position, added_size);
    layout_rebuild_place(rebuild, LIB_PLACE_BACK_TO_BACK);
    return 1;
}

int layout_plan_delete(const LibTrailerFacts* facts, const LibEntry* directory, const LibEntry* deleted,
                    LibRebuild* rebuild) {
    uint32_t gone_position = position_of(deleted, facts), gone_size = deleted->size;
    // Data that other members share with the deleted one cannot go.
    for (const LibEntry* entry = directory; entry; entry = entry->next)
        if (entry != deleted && overlap(position_of(entry, facts), entry->size, gone_position, gone_size)) return 0;
    uint32_t count = directory_count(directory);
    if (!begin_rebuild(rebuild, count - 1, count)) return 0;
    uint32_t data_end = trailer_data_end(facts);
    UnusedRuns unused = unused_runs(facts, directory);
    add_old_bytes(rebuild, unused, 0, gone_position);
    add_old_bytes(rebuild, unused, gone_position + gone_size, data_end - gone_position - gone_size);
    mem_free(unused.runs);
    for (const LibEntry* entry = directory; entry; entry = entry->next)
        if (entry != deleted)
            layout_trailer_add(&rebuild->trailer, entry->name,
                            position_after_delete(position_of(entry, facts), gone_position, gone_size), entry->size);
    layout_rebuild_place(rebuild, LIB_PLACE_BACK_TO_BACK);
    return 1;
}

void layout_rebuild_free(LibRebuild* rebuild) {
    layout_trailer_free(&rebuild->trailer);
    mem_free(rebuild->pieces);
    rebuild->pieces = nullptr;
}

uint32_t layout_record_position(const LibTrailerFacts* facts, uint32_t index) {
    return trailer_data_end(facts) + LIB_COUNT_SIZE + index * LIB_RECORD_SIZE;
}

void layout_record_of(const LibEntry* entry, uint8_t record[LIB_RECORD_SIZE]) {
    lib_put_record(record, entry->name, entry->end_offset, entry->size);
}

void layout_rename_record(uint8_t record[LIB_RECORD_SIZE], const char* new_name) {
    size_t length = text_length(new_name);
    if (length > LIB_NAME_LONGEST) length = LIB_NAME_LONGEST;
    mem_copy(record, new_name, length);
    record[length] = '\0';
}

int layout_sizes_fit(const LibTrailerFacts* facts, const LibEntry* directory) {
    uint64_t total = 0;
    for (; directory; directory = directory->next) total += directory->size;
    return total <= trailer_data_end(facts);
}
