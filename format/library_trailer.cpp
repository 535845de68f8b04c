#include "library_trailer.h"

#include "file_services.h"
#include "memory_services.h"
#include "text_helpers.h"

namespace {

bool is_magic(const uint8_t* bytes) {
    for (int i = 0; i < LIB_MAGIC_SIZE; ++i)
        if (bytes[i] != static_cast<uint8_t>(LIB_MAGIC[i])) return false;
    return true;
}

// Reads exactly count bytes at the current position.
bool read_exactly(LibHandle handle, void* buffer, uint32_t count) {
    return file_read(handle, buffer, count) == static_cast<ServiceResult>(count);
}

bool seek_back(LibHandle handle, uint32_t distance) {
    return distance < LIB_LENGTH_LIMIT && file_seek(handle, -static_cast<int32_t>(distance), SEEK_FROM_END) >= 0;
}

// The records are read in chunks of this many, the first chunk together with
// entry_count: one read for any library of up to this many members. The
// chunk lives on the stack, so nothing is kept between calls.
const uint32_t records_per_chunk = 780;
typedef uint8_t Chunk[LIB_COUNT_SIZE + LIB_RECORD_SIZE * records_per_chunk];

// Checks one record against the trailer: a NUL in the name, the data inside
// the file in front of the trailer.
bool record_is_sound(const uint8_t* record, const LibTrailerFacts& facts) {
    bool terminated = false;
    for (int i = 0; i < LIB_NAME_SIZE && !terminated; ++i) terminated = record[i] == 0;
    uint32_t end_offset = lib_get_u32(record + LIB_RECORD_END_OFFSET);
    uint32_t size = lib_get_u32(record + LIB_RECORD_SIZE_FIELD);
    return terminated && end_offset <= facts.length && end_offset >= facts.trailer_length &&
           size <= end_offset - facts.trailer_length;
}

// Reads the tail and the start of the trailer into the chunk: how many bytes
// of it were read, or 0 when the trailer is damaged.
uint32_t read_trailer_start(LibHandle handle, LibTrailerFacts* facts, Chunk chunk) {
    // The seek to the tail tells the file's length too: one call, not three.
    ServiceResult tail_position = file_seek(handle, -LIB_TRAILER_TAIL, SEEK_FROM_END);
    if (tail_position < 0 || static_cast<uint32_t>(tail_position) >= LIB_LENGTH_LIMIT - LIB_TRAILER_TAIL) return 0;
    facts->length = static_cast<uint32_t>(tail_position) + LIB_TRAILER_TAIL;
    if (facts->length < LIB_TRAILER_FIXED) return 0;
    uint8_t tail[LIB_TRAILER_TAIL];
    if (!read_exactly(handle, tail, LIB_TRAILER_TAIL) || !is_magic(tail + 4)) return 0;
    facts->trailer_length = lib_get_u32(tail);
    if (facts->trailer_length < LIB_TRAILER_FIXED || facts->trailer_length > facts->length) return 0;
    // entry_count and the records lie in the trailer in front of its tail.
    uint32_t room = facts->trailer_length - LIB_TRAILER_TAIL;
    uint32_t first_read = room < sizeof(Chunk) ? room : static_cast<uint32_t>(sizeof(Chunk));
    if (!seek_back(handle, facts->trailer_length) || !read_exactly(handle, chunk, first_read)) return 0;
    facts->entry_count = lib_get_u16(chunk);
    if (LIB_COUNT_SIZE + LIB_RECORD_SIZE * facts->entry_count > room) return 0;
    return first_read;
}

}  // namespace

int lib_has_magic(LibHandle handle) {
    uint8_t magic[LIB_MAGIC_SIZE];
    return seek_back(handle, LIB_MAGIC_SIZE) && read_exactly(handle, magic, LIB_MAGIC_SIZE) && is_magic(magic);
}

int lib_read_trailer_facts(LibHandle handle, LibTrailerFacts* facts) {
    Chunk chunk;
    return read_trailer_start(handle, facts, chunk) != 0;
}

int lib_read_directory_facts(LibHandle handle, LibTrailerFacts* facts, LibEntry** directory) {
    *directory = nullptr;
    Chunk chunk;
    uint32_t first_read = read_trailer_start(handle, facts, chunk);
    if (first_read == 0) return LIB_DIRECTORY_DAMAGED;
    uint32_t count = facts->entry_count;
    if (count == 0) return LIB_DIRECTORY_EMPTY;

    LibEntry* head = nullptr;
    LibEntry** link = &head;
    const uint8_t* record = chunk + LIB_COUNT_SIZE;
    uint32_t in_chunk = (first_read - LIB_COUNT_SIZE) / LIB_RECORD_SIZE;
    for (uint32_t index = 0; index < count; ++index, --in_chunk, record += LIB_RECORD_SIZE) {
        if (in_chunk == 0) {
            in_chunk = count - index < records_per_chunk ? count - index : records_per_chunk;
            record = chunk;
            if (!read_exactly(handle, chunk, in_chunk * LIB_RECORD_SIZE)) break;
        }
        if (!record_is_sound(record, *facts)) break;
        LibEntry* entry = static_cast<LibEntry*>(mem_alloc(sizeof(LibEntry)));
        if (!entry) break;
        mem_copy(entry->name, record, LIB_NAME_SIZE);
        entry->end_offset = lib_get_u32(record + LIB_RECORD_END_OFFSET);
        entry->size = lib_get_u32(record + LIB_RECORD_SIZE_FIELD);
        entry->next = nullptr;
        *link = entry;
        link = &entry->next;
        if (index + 1 == count) {
            *directory = head;
            return LIB_DIRECTORY_READ;
        }
    }
    lib_free_directory(head);
    return LIB_DIRECTORY_DAMAGED;
}

int32_t lib_seek_member(LibHandle handle, const LibEntry* entry) {
    if (entry->end_offset >= LIB_LENGTH_LIMIT) return -1;
    ServiceResult position = file_seek(handle, -static_cast<int32_t>(entry->end_offset), SEEK_FROM_END);
    return position < 0 ? -1 : position;
}
