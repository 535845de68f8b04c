#include "library_reader.h"

#include "file_services.h"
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

LibHandle open_library(const char* path, uint8_t mode) {
    ServiceResult opened = file_open(path, mode);
    if (opened < 0) return 0;
    LibHandle handle = service_handle(opened);
    uint8_t magic[LIB_MAGIC_SIZE];
    if (!seek_back(handle, LIB_MAGIC_SIZE) || !read_exactly(handle, magic, LIB_MAGIC_SIZE) || !is_magic(magic)) {
        file_close(handle);
        return 0;
    }
    return handle;
}

// The records are read in chunks of this many, the first chunk together with
// entry_count: one read for any library of up to this many members. The
// chunk lives on the stack, so the reader keeps no state between calls.
const uint32_t records_per_chunk = 780;

// Checks one record against the file of `length` bytes whose trailer is
// `trailer_length` long: a NUL in the name, the data inside the file in
// front of the trailer.
bool record_is_sound(const uint8_t* record, uint32_t length, uint32_t trailer_length) {
    bool terminated = false;
    for (int i = 0; i < LIB_NAME_SIZE && !terminated; ++i) terminated = record[i] == 0;
    uint32_t end_offset = lib_get_u32(record + LIB_RECORD_END_OFFSET);
    uint32_t size = lib_get_u32(record + LIB_RECORD_SIZE_FIELD);
    return terminated && end_offset <= length && end_offset >= trailer_length && size <= end_offset - trailer_length;
}

}  // namespace

extern "C" LibHandle lib_open(const char* path) { return open_library(path, FILE_MODE_READ_WRITE); }

extern "C" LibHandle lib_open_read_only(const char* path) { return open_library(path, FILE_MODE_READ); }

extern "C" void lib_close(LibHandle handle) {
    if (handle != 0) file_close(handle);
}

extern "C" LibEntry* lib_read_directory(LibHandle handle) {
    ServiceResult file_size = file_length(handle);
    if (file_size < LIB_TRAILER_FIXED) return nullptr;
    uint32_t length = static_cast<uint32_t>(file_size);

    uint8_t tail[LIB_TRAILER_TAIL];
    if (!seek_back(handle, LIB_TRAILER_TAIL) || !read_exactly(handle, tail, LIB_TRAILER_TAIL) ||
        !is_magic(tail + 4))
        return nullptr;
    uint32_t trailer_length = lib_get_u32(tail);
    if (trailer_length < LIB_TRAILER_FIXED || trailer_length > length) return nullptr;

    // entry_count and the records lie in the trailer in front of its tail.
    uint32_t room = trailer_length - LIB_TRAILER_TAIL;
    uint8_t chunk[LIB_COUNT_SIZE + LIB_RECORD_SIZE * records_per_chunk];
    uint32_t first_read = room < sizeof chunk ? room : static_cast<uint32_t>(sizeof chunk);
    if (!seek_back(handle, trailer_length) || !read_exactly(handle, chunk, first_read)) return nullptr;
    uint32_t count = lib_get_u16(chunk);
    if (count == 0 || LIB_COUNT_SIZE + LIB_RECORD_SIZE * count > room) return nullptr;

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
        if (!record_is_sound(record, length, trailer_length)) break;
        LibEntry* entry = static_cast<LibEntry*>(mem_alloc(sizeof(LibEntry)));
        if (!entry) break;
        mem_copy(entry->name, record, LIB_NAME_SIZE);
        entry->end_offset = lib_get_u32(record + LIB_RECORD_END_OFFSET);
        entry->size = lib_get_u32(record + LIB_RECORD_SIZE_FIELD);
        entry->next = nullptr;
        *link = entry;
        link = &entry->next;
        if (index + 1 == count) return head;
    }
    lib_free_directory(head);
    return nullptr;
}

extern "C" void lib_free_directory(LibEntry* list) {
    while (list) {
        LibEntry* next = list->next;
        mem_free(list);
        list = next;
    }
}

extern "C" void* lib_load_member(LibHandle handle, const LibEntry* directory, const char* name, void* buffer) {
    size_t length = text_length(name);
    const LibEntry* entry = directory;
    while (entry && text_compare_n(name, entry->name, length) != 0) entry = entry->next;
    if (!entry) return nullptr;

    void* block = buffer ? buffer : mem_alloc(entry->size);
    if (!block) return nullptr;
    if (!seek_back(handle, entry->end_offset) || !read_exactly(handle, block, entry->size)) {
        if (!buffer) mem_free(block);
        return nullptr;
    }
    return block;
}
