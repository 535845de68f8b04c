/* A shared library (a plugin) that reads members through the reader: the
 * reader's code must be position-independent to go into it. */
#include <bindle/library_reader.h>

unsigned plugin_member_size(const char* library_path, const char* name) {
    LibHandle library = lib_open_read_only(library_path);
    LibEntry* directory = lib_read_directory(library);
    const LibEntry* entry = lib_find_entry(directory, name);
    unsigned size = entry ? entry->size : 0;
    lib_free_directory(directory);
    lib_close(library);
    return size;
}
