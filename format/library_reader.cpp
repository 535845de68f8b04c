#include "library_reader.h"

#include <limits.h>

#include "file_services.h"
#include "library_lookup.h"
#include "library_trailer.h"
#include "memory_services.h"
#include "own_program.h"

namespace {

// A library is a regular file, for programs as for the tool: a FIFO would
// hold a read-only open up until something writes to it, and opening a
// device may act on it, while neither can hold a library.
LibHandle open_library(const char* path, uint8_t mode) {
    ServiceResult opened = file_open_regular(path, mode, nullptr);
    if (opened < 0) return 0;
    LibHandle handle = service_handle(opened);
    if (!lib_has_magic(handle)) {
        file_close(handle);
        return 0;
    }
    return handle;
}

const int64_t read_failed = -1;

// A block for a member of this size whose first byte lies at this position
// in the file. The system copies a large member into memory fastest when
// the block begins a page (an ordinary large block begins 16 bytes into
// one, just ahead of a member that begins a page, which copies about a
// third slower). For a member that begins in the last bytes of its page a
// block at the start of a page would be as slow a pairing, so it gets an
// ordinary block.
void* new_block(uint32_t size, uint32_t position) {
    const uint32_t large = 1u << 20;
    const uint32_t near_the_page_end = MEMORY_PAGE_SIZE - 64;
    if (size >= large && position % MEMORY_PAGE_SIZE <= near_the_page_end) return mem_alloc_page_aligned(size);
    return mem_alloc(size);
}

}  // namespace

extern "C" LibHandle lib_open(const char* path) { return open_library(path, FILE_MODE_READ_WRITE); }

extern "C" LibHandle lib_open_read_only(const char* path) { return open_library(path, FILE_MODE_READ); }

extern "C" LibHandle lib_open_self(void) {
    char path[PATH_MAX];
    if (own_program_file(path, sizeof path) < 0) return 0;
    return open_library(path, FILE_MODE_READ);
}

extern "C" void lib_close(LibHandle handle) {
    if (handle != 0) file_close(handle);
}

// Handle 0 is the value of "no library", but also the descriptor of
// standard input: every call that takes a handle refuses 0 before it
// reaches the file services, which would read from there.
extern "C" LibEntry* lib_read_directory(LibHandle handle) {
    if (handle == 0) return nullptr;
    LibTrailerFacts facts;
    LibEntry* directory;
    lib_read_directory_facts(handle, &facts, &directory);
    return directory;
}

extern "C" void lib_free_directory(LibEntry* list) {
    while (list) {
        LibEntry* next = list->next;
        mem_free(list);
        list = next;
    }
}

extern "C" void* lib_load_member(LibHandle handle, const LibEntry* directory, const char* name, void* buffer) {
    return name ? lib_load_entry(handle, lib_find_prefix(directory, name, nullptr), buffer) : nullptr;
}

extern "C" const LibEntry* lib_find_entry(const LibEntry* directory, const char* name) {
    return name ? lib_find_exact(directory, name) : nullptr;
}

extern "C" void* lib_load_entry(LibHandle handle, const LibEntry* entry, void* buffer) {
    if (handle == 0 || !entry) return nullptr;
    int32_t position = lib_seek_member(handle, entry);
    if (position < 0) return nullptr;
    void* block = buffer ? buffer : new_block(entry->size, static_cast<uint32_t>(position));
    if (!block) return nullptr;
    if (file_read(handle, block, entry->size) != static_cast<ServiceResult>(entry->size)) {
        if (!buffer) mem_free(block);
        return nullptr;
    }
    return block;
}

extern "C" int64_t lib_read_entry(LibHandle handle, const LibEntry* entry, uint32_t offset, void* buffer,
                                  uint32_t count) {
    if (handle == 0 || !entry || (!buffer && count != 0)) return read_failed;
    // The entry is not trusted: its member must end no later than the file
    // (size within end_offset) and begin no earlier (checked at the seek),
    // or the read would take bytes of the trailer or of nothing.
    if (entry->end_offset >= LIB_LENGTH_LIMIT || entry->size > entry->end_offset) return read_failed;
    uint32_t from = offset < entry->size ? offset : entry->size;
    uint32_t left = entry->size - from;
    uint32_t wanted = count < left ? count : left;
    ServiceResult position = file_seek(handle, -static_cast<int32_t>(entry->end_offset - from), SEEK_FROM_END);
    if (position < 0 || static_cast<uint32_t>(position) < from) return read_failed;
    if (wanted == 0) return 0;
    // The member lies inside the file, so only a file cut short since the
    // seek, or a failing device, gives fewer bytes.
    ServiceResult got = file_read(handle, buffer, wanted);
    return got == static_cast<ServiceResult>(wanted) ? got : read_failed;
}

extern "C" void lib_free_member(void* block) { mem_free(block); }
