/* greet: prints the text it carries behind its own executable. */
#define _POSIX_C_SOURCE 200809L /* for readlink */
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <bindle/library_reader.h>

int main(void) {
    /* The running program's own file: on Linux, /proc/self/exe. */
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return 1;
    path[length] = '\0';

    /* A running program's file opens for reading only. */
    LibHandle library = lib_open_read_only(path);
    if (!library) {
        fprintf(stderr, "greet: no library behind the program\n");
        return 1;
    }
    LibEntry* directory = lib_read_directory(library);
    const LibEntry* entry = directory;
    while (entry && strcmp(entry->name, "greeting.txt") != 0) entry = entry->next;
    char* text = entry ? (char*)lib_load_member(library, directory, "greeting.txt", NULL) : NULL;
    if (text) fwrite(text, 1, entry->size, stdout);

    lib_free_member(text);
    lib_free_directory(directory);
    lib_close(library);
    return text ? 0 : 1;
}
