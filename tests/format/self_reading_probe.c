/* A program as any other project would write it: it links the reader and
 * loads its greeting from the library joined behind its own executable. */
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "library_reader.h"

int main(void) {
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return 2;
    path[length] = '\0';

    LibHandle writable = lib_open(path);
    printf("opened for writing: %s\n", writable ? "yes" : "no");
    lib_close(writable);

    LibHandle library = lib_open_read_only(path);
    if (!library) {
        puts("no library behind the program");
        return 1;
    }
    LibEntry* directory = lib_read_directory(library);
    for (const LibEntry* entry = directory; entry; entry = entry->next)
        printf("member %s, %u bytes\n", entry->name, (unsigned)entry->size);
    const LibEntry* greeting = directory;
    while (greeting && strncmp(greeting->name, "greeting", 8) != 0) greeting = greeting->next;
    char* text = greeting ? lib_load_member(library, directory, "greeting", NULL) : NULL;
    if (text) fwrite(text, 1, greeting->size, stdout);
    mem_free(text);
    lib_free_directory(directory);
    lib_close(library);
    return text ? 0 : 1;
}
