#include "library_trailer.h"

#include <errno.h>
#include <stddef.h>
#include <string.h>

#include "file_services.h"
#include "memory_services.h"
#include "reader_error.h"

inline namespace bindle_internal {
namespace {

bool is_magic(const uint8_t* bytes) {
    for (int i = 0; i < LIB_MAGIC_SIZE; ++i)
        if (bytes[i] != static_cast<uint8_t>(LIB_MAGIC[i])) return false;
    return true;
}

// Reads exactly count bytes at the position: LIB_ERROR_NONE, or
// LIB_ERROR_READ when the system fails or the file ends first.
LibError read_exactly(LibHandle handle, void* buffer, uint32_t count, uint32_t position) {
    return file_read_at(handle, buffer, count, position) == static_cast<ServiceResult>(count) ? LIB_ERROR_NONE
                                                                                               : LIB_ERROR_READ;
}

// Reads the tail (trailer_length and the magic) in one read and checks it.
LibError read_tail(LibHandle handle, LibTrailerFacts* facts) {
    LibError error = trailer_file_length(handle, &facts->length);
    if (error != LIB_ERROR_NONE) return error;
    if (facts->length < LIB_TRAILER_TAIL) {
        error = trailer_check_magic(handle, facts->length);
        return error != LIB_ERROR_NONE ? error : LIB_ERROR_DAMAGED;
    }
    uint8_t tail[LIB_TRAILER_TAIL];
    error = read_exactly(handle, tail, LIB_TRAILER_TAIL, facts->length - LIB_TRAILER_TAIL);
    if (error != LIB_ERROR_NONE) return error;
    if (!is_magic(tail + 4)) return LIB_ERROR_NOT_LIBRARY;
    facts->trailer_length = lib_get_u32(tail);
    if (facts->length < LIB_TRAILER_FIXED || facts->trailer_length < LIB_TRAILER_FIXED ||
        facts->trailer_length > facts->length)
        return LIB_ERROR_DAMAGED;
    return LIB_ERROR_NONE;
}

// Whether one of the eight bytes of a word is 0.
inline bool has_zero_byte(uint64_t word) {
    return ((word - 0x0101010101010101u) & ~word & 0x8080808080808080u) != 0;
}

// Turns the raw records, read into the end of the block, into the block's
// entries, front to back. An entry is longer than a record, so entry i ends
// no later than record i + 1 begins: each record is taken into a local entry
// before that is written over it. A name's 13 bytes are looked at as two
// overlapping words, for its NUL, and copied with the 3 bytes behind them
// into the name and the padding after it. LIB_ERROR_DAMAGED when a record is
// not sound: a name without its NUL, or data outside the file in front of
// the trailer.
LibError take_records(LibEntry* entries, const uint8_t* records, const LibTrailerFacts& facts) {
    static_assert(sizeof(LibEntry) >= LIB_RECORD_SIZE, "the records are turned into entries in place");
    static_assert(LIB_NAME_SIZE == 13 && LIB_RECORD_SIZE >= 16 && offsetof(LibEntry, end_offset) == 16,
                  "a name and its padding are 16 bytes, all inside a record");
    const uint32_t count = facts.entry_count;
    for (uint32_t index = 0; index < count; ++index) {
        const uint8_t* record = records + LIB_RECORD_SIZE * index;
        uint64_t front, back;
        memcpy(&front, record, sizeof front);
        memcpy(&back, record + LIB_NAME_SIZE - sizeof back, sizeof back);
        LibEntry entry;
        memcpy(&entry, record, offsetof(LibEntry, end_offset));
        entry.end_offset = lib_get_u32(record + LIB_RECORD_END_OFFSET);
        entry.size = lib_get_u32(record + LIB_RECORD_SIZE_FIELD);
        if (!(has_zero_byte(front) || has_zero_byte(back)) || entry.end_offset > facts.length ||
            entry.end_offset < facts.trailer_length || entry.size > entry.end_offset - facts.trailer_length)
            return LIB_ERROR_DAMAGED;
        entry.next = index + 1 < count ? &entries[index + 1] : nullptr;
        entries[index] = entry;
    }
    return LIB_ERROR_NONE;
}

}  // namespace

LibError trailer_file_length(LibHandle handle, uint32_t* length) {
    FileFacts facts;
    ServiceResult looked = file_facts(handle, &facts);
    if (looked < 0) return reader_error_of(looked);
    if (facts.length < 0) return service_error(facts.length) == EOVERFLOW ? LIB_ERROR_TOO_LARGE : LIB_ERROR_READ;
    if (static_cast<uint32_t>(facts.length) >= LIB_LENGTH_LIMIT) return LIB_ERROR_TOO_LARGE;
    *length = static_cast<uint32_t>(facts.length);
    return LIB_ERROR_NONE;
}

LibError trailer_check_magic(LibHandle handle, uint32_t length) {
    if (length < LIB_MAGIC_SIZE) return LIB_ERROR_NOT_LIBRARY;
    uint8_t magic[LIB_MAGIC_SIZE];
    LibError error = read_exactly(handle, magic, LIB_MAGIC_SIZE, length - LIB_MAGIC_SIZE);
    if (error != LIB_ERROR_NONE) return error;
    return is_magic(magic) ? LIB_ERROR_NONE : LIB_ERROR_NOT_LIBRARY;
}

int trailer_has_magic(LibHandle handle) {
    uint32_t length = 0;
    return trailer_file_length(handle, &length) == LIB_ERROR_NONE &&
           trailer_check_magic(handle, length) == LIB_ERROR_NONE;
}

LibError trailer_read_directory(LibHandle handle, LibTrailerFacts* facts, LibEntry** directory) {
    *directory = nullptr;
    LibError error = read_tail(handle, facts);
    if (error != LIB_ERROR_NONE) return error;
    // entry_count and the records lie in the trailer in front of its tail,
    // which has room for at most this many records (and a library for no
    // more than 65535). They are read in one piece, straight into the end of
    // the block that then holds the entries.
    uint32_t room = facts->trailer_length - LIB_TRAILER_TAIL;
    uint32_t most = (room - LIB_COUNT_SIZE) / LIB_RECORD_SIZE;
    if (most > LIB_ENTRIES_MOST) most = LIB_ENTRIES_MOST;
    uint32_t start = facts->length - facts->trailer_length;
    if (most == 0) {
        uint8_t count[LIB_COUNT_SIZE];
        error = read_exactly(handle, count, LIB_COUNT_SIZE, start);
        if (error != LIB_ERROR_NONE) return error;
        facts->entry_count = lib_get_u16(count);
        return facts->entry_count == 0 ? LIB_ERROR_EMPTY : LIB_ERROR_DAMAGED;
    }
    // The entries are set and linked as the records are taken.
    LibEntry* entries = static_cast<LibEntry*>(mem_alloc(static_cast<uint32_t>(sizeof(LibEntry)) * most));
    if (!entries) return LIB_ERROR_MEMORY;
    uint32_t raw_length = LIB_COUNT_SIZE + LIB_RECORD_SIZE * most;
    uint8_t* raw = reinterpret_cast<uint8_t*>(entries) + sizeof(LibEntry) * most - raw_length;
    error = read_exactly(handle, raw, raw_length, start);
    if (error == LIB_ERROR_NONE) {
        facts->entry_count = lib_get_u16(raw);
        if (facts->entry_count == 0)
            error = LIB_ERROR_EMPTY;
        else if (facts->entry_count > most)
            error = LIB_ERROR_DAMAGED;
        else
            error = take_records(entries, raw + LIB_COUNT_SIZE, *facts);
    }
    if (error != LIB_ERROR_NONE) {
        lib_free_directory(entries);
        return error;
    }
    *directory = entries;
    return LIB_ERROR_NONE;
}

LibError trailer_member_position(const LibEntry* entry, uint32_t length, uint32_t* position) {
    if (entry->end_offset > length || entry->size > entry->end_offset) return LIB_ERROR_OUTSIDE;
    *position = length - entry->end_offset;
    return LIB_ERROR_NONE;
}

int32_t trailer_seek_member(LibHandle handle, const LibEntry* entry) {
    if (entry->end_offset >= LIB_LENGTH_LIMIT) return -1;
    ServiceResult position = file_seek(handle, -static_cast<int32_t>(entry->end_offset), SEEK_FROM_END);
    return position < 0 ? -1 : position;
}

}  // namespace bindle_internal
