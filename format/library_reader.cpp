#include "library_reader.h"

#include <errno.h>
#include <limits.h>

#include "file_services.h"
#include "library_lookup.h"
#include "library_trailer.h"
#include "memory_services.h"
#include "own_program.h"
#include "reader_error.h"
#include "system_calls.h"

struct LibMapping {
    const void* address;  // of the member's first byte; NULL for a member of 0 bytes
    size_t length;
};

inline namespace bindle_internal {
namespace {

// A library is a regular file, for programs as for the tool: a FIFO would
// hold a read-only open up until something writes to it, and opening a
// device may act on it, while neither can hold a library.
LibError open_library(const char* path, uint8_t mode, LibHandle* handle, const FileFacts* expected) {
    *handle = 0;
    if (!path) return LIB_ERROR_ARGUMENT;
    FileFacts facts;
    ServiceResult opened = file_open_regular(path, mode, &facts);
    if (opened < 0) return reader_error_of(opened);
    LibHandle library = service_handle(opened);
    // Compared here, not through the file services' inline helper, which an
    // unoptimised build would make a symbol the writer's code has too.
    if (expected && (facts.device != expected->device || facts.inode != expected->inode)) {
        file_close(library);
        return LIB_ERROR_NO_FILE;
    }
    LibError error = facts.length < 0                                        ? LIB_ERROR_TOO_LARGE
                     : static_cast<uint32_t>(facts.length) >= LIB_LENGTH_LIMIT ? LIB_ERROR_TOO_LARGE
                                                                              : trailer_check_magic(library, static_cast<uint32_t>(facts.length));
    if (error != LIB_ERROR_NONE) {
        file_close(library);
        return error;
    }
    *handle = library;
    return LIB_ERROR_NONE;
}

LibHandle opened_or_failed(LibError error, LibHandle handle) {
    if (error != LIB_ERROR_NONE) reader_fail(error);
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

// Where the entry's member begins in the handle's file as it is now, so that
// a file cut short since its directory was read is noticed.
LibError member_position(LibHandle handle, const LibEntry* entry, uint32_t* position) {
    uint32_t length = 0;
    LibError error = trailer_file_length(handle, &length);
    return error != LIB_ERROR_NONE ? error : trailer_member_position(entry, length, position);
}

// What a read that did not give every byte asked for means: the system
// failed, or the file ended first, having been cut short since it was
// measured.
LibError read_failure(ServiceResult got) { return got < 0 ? reader_error_of(got) : LIB_ERROR_OUTSIDE; }

// The one byte that a view of a member of 0 bytes points at.
const char no_bytes = 0;

LibError map_failure(int error_number) {
    switch (error_number) {
    case ENOMEM:
        return LIB_ERROR_MEMORY;
    case EACCES:
        return LIB_ERROR_ACCESS;
    default:
        return LIB_ERROR_NO_MAPPING;
    }
}

}  // namespace
}  // namespace bindle_internal

extern "C" LibHandle lib_open(const char* path) {
    LibHandle handle;
    LibError error = open_library(path, FILE_MODE_READ_WRITE, &handle, nullptr);
    return opened_or_failed(error, handle);
}

extern "C" LibHandle lib_open_read_only(const char* path) {
    LibHandle handle;
    LibError error = open_library(path, FILE_MODE_READ, &handle, nullptr);
    return opened_or_failed(error, handle);
}

// A program started through the dynamic loader: the running file is the
// loader's, and the program's own is the file mapped as its image, opened by
// the path the system shows for it only while that path still names that
// very file. *separate tells whether there is such a loader between the
// program and its file; if so, the result is the open's (LIB_ERROR_NO_FILE
// when the image's file was replaced or removed).
namespace {
LibError open_program_image(LibHandle* handle, bool* separate) {
    *separate = false;
    char* path = static_cast<char*>(mem_alloc(PATH_MAX));
    if (!path) return LIB_ERROR_MEMORY;
    FileFacts image = {};
    ptrdiff_t length = own_program_image(path, PATH_MAX, &image.device, &image.inode);
    LibError error = LIB_ERROR_NONE;
    if (length != 0) {
        *separate = true;
        error = length < 0 ? LIB_ERROR_NO_FILE : open_library(path, FILE_MODE_READ, handle, &image);
    }
    mem_free(path);
    return error;
}
}  // namespace

// The running file itself where the system names it, so that a program
// whose file was replaced or removed since it started still reads its own
// data; the image a loader started as the program mapped, when the running
// file is that loader's; else the path the system gives for the program's
// file (buffers of PATH_MAX bytes, from the heap: the reader keeps to a
// small stack).
extern "C" LibHandle lib_open_self(void) {
    LibHandle handle = 0;
    LibError error = LIB_ERROR_NO_FILE;
    if (const char* running = own_program_running_file())
        error = open_library(running, FILE_MODE_READ, &handle, nullptr);
    bool separate = false;
    if (error != LIB_ERROR_NONE) {
        LibError image_error = open_program_image(&handle, &separate);
        if (separate) error = image_error;
    }
    if (error == LIB_ERROR_NO_FILE && !separate) {
        char* path = static_cast<char*>(mem_alloc(PATH_MAX));
        if (!path)
            error = LIB_ERROR_MEMORY;
        else if (own_program_file(path, PATH_MAX) >= 0)
            error = open_library(path, FILE_MODE_READ, &handle, nullptr);
        mem_free(path);
    }
    return opened_or_failed(error, handle);
}

extern "C" void lib_close(LibHandle handle) {
    if (handle != 0) file_close(handle);
}

// Handle 0 is the value of "no library", but also the descriptor of
// standard input: every call that takes a handle refuses 0 before it
// reaches the file services, which would read from there.
extern "C" LibEntry* lib_read_directory(LibHandle handle) {
    if (handle == 0) {
        reader_fail(LIB_ERROR_ARGUMENT);
        return nullptr;
    }
    LibTrailerFacts facts;
    LibEntry* directory;
    LibError error = trailer_read_directory(handle, &facts, &directory);
    if (error != LIB_ERROR_NONE) reader_fail(error);
    return directory;
}

// Every list is one block: lib_read_directory's, and the create command's.
extern "C" void lib_free_directory(LibEntry* list) { mem_free(list); }

extern "C" void* lib_load_member(LibHandle handle, const LibEntry* directory, const char* name, void* buffer) {
    if (handle == 0 || !name) {
        reader_fail(LIB_ERROR_ARGUMENT);
        return nullptr;
    }
    const LibEntry* entry = directory_find_prefix(directory, name, nullptr);
    if (!entry) {
        reader_fail(LIB_ERROR_NO_MEMBER);
        return nullptr;
    }
    return lib_load_entry(handle, entry, buffer);
}

extern "C" const LibEntry* lib_find_entry(const LibEntry* directory, const char* name) {
    if (!name) {
        reader_fail(LIB_ERROR_ARGUMENT);
        return nullptr;
    }
    const LibEntry* entry = directory_find_exact(directory, name);
    if (!entry) reader_fail(LIB_ERROR_NO_MEMBER);
    return entry;
}

extern "C" void* lib_load_entry(LibHandle handle, const LibEntry* entry, void* buffer) {
    uint32_t position = 0;
    LibError error = handle == 0 || !entry ? LIB_ERROR_ARGUMENT : member_position(handle, entry, &position);
    if (error == LIB_ERROR_NONE && !buffer && entry->size == 0) error = LIB_ERROR_NO_BYTES;
    void* block = error == LIB_ERROR_NONE && !buffer ? new_block(entry->size, position) : buffer;
    if (error == LIB_ERROR_NONE && !block) error = LIB_ERROR_MEMORY;
    if (error == LIB_ERROR_NONE) {
        ServiceResult got = file_read_at(handle, block, entry->size, position);
        if (got != static_cast<ServiceResult>(entry->size)) error = read_failure(got);
    }
    if (error == LIB_ERROR_NONE) return block;
    if (block != buffer) mem_free(block);
    reader_fail(error);
    return nullptr;
}

extern "C" int64_t lib_read_entry(LibHandle handle, const LibEntry* entry, uint32_t offset, void* buffer,
                                  uint32_t count) {
    uint32_t position = 0;
    LibError error = handle == 0 || !entry || (!buffer && count != 0) ? LIB_ERROR_ARGUMENT
                                                                     : member_position(handle, entry, &position);
    if (error != LIB_ERROR_NONE) {
        reader_fail(error);
        return read_failed;
    }
    uint32_t from = offset < entry->size ? offset : entry->size;
    uint32_t left = entry->size - from;
    uint32_t wanted = count < left ? count : left;
    if (wanted == 0) return 0;
    ServiceResult got = file_read_at(handle, buffer, wanted, position + from);
    if (got == static_cast<ServiceResult>(wanted)) return got;
    reader_fail(read_failure(got));
    return read_failed;
}

extern "C" void lib_free_member(void* block) { mem_free(block); }

extern "C" const void* lib_map_entry(LibHandle handle, const LibEntry* entry, LibMapping** mapping) {
    if (mapping) *mapping = nullptr;
    uint32_t position = 0;
    LibError error = handle == 0 || !entry || !mapping ? LIB_ERROR_ARGUMENT : member_position(handle, entry, &position);
    LibMapping* made = error == LIB_ERROR_NONE ? static_cast<LibMapping*>(mem_alloc(sizeof(LibMapping))) : nullptr;
    if (error == LIB_ERROR_NONE && !made) error = LIB_ERROR_MEMORY;
    if (error == LIB_ERROR_NONE) {
        made->length = entry->size;
        made->address = entry->size == 0 ? nullptr : system_calls.map_read_only(handle, position, entry->size);
        if (entry->size != 0 && !made->address) error = map_failure(errno);
    }
    if (error != LIB_ERROR_NONE) {
        mem_free(made);
        reader_fail(error);
        return nullptr;
    }
    *mapping = made;
    return made->address ? made->address : &no_bytes;
}

extern "C" void lib_unmap(LibMapping* mapping) {
    if (!mapping) return;
    if (mapping->address) system_calls.unmap(const_cast<void*>(mapping->address), mapping->length);
    mem_free(mapping);
}
