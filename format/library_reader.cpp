#include "library_reader.h"

#include "file_services.h"
#include "library_lookup.h"
#include "library_trailer.h"

namespace {

LibHandle open_library(const char* path, uint8_t mode) {
    ServiceResult opened = file_open(path, mode);
    if (opened < 0) return 0;
    LibHandle handle = service_handle(opened);
    if (!lib_has_magic(handle)) {
        file_close(handle);
        return 0;
    }
    return handle;
}

}  // namespace

extern "C" LibHandle lib_open(const char* path) { return open_library(path, FILE_MODE_READ_WRITE); }

extern "C" LibHandle lib_open_read_only(const char* path) { return open_library(path, FILE_MODE_READ); }

extern "C" void lib_close(LibHandle handle) {
    if (handle != 0) file_close(handle);
}

extern "C" LibEntry* lib_read_directory(LibHandle handle) {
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
    const LibEntry* entry = lib_find_prefix(directory, name, nullptr);
    if (!entry) return nullptr;
    void* block = buffer ? buffer : mem_alloc(entry->size);
    if (!block) return nullptr;
    if (!lib_seek_member(handle, entry) ||
        file_read(handle, block, entry->size) != static_cast<ServiceResult>(entry->size)) {
        if (!buffer) mem_free(block);
        return nullptr;
    }
    return block;
}

void lib_free_member(void* block) { mem_free(block); }
