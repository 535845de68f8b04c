/* self_reader: waits until its standard input ends, then prints the member
 * greeting.txt that it carries behind its own executable, or the reason
 * that it cannot. Tests change its file in the meantime. */
#include <stdio.h>

#include "library_reader.h"

int main(void) {
    while (getchar() != EOF) {
    }
    LibHandle library = lib_open_self();
    if (!library) {
        printf("%s\n", lib_error_text(lib_last_error()));
        return 1;
    }
    LibEntry* directory = lib_read_directory(library);
    const LibEntry* entry = lib_find_entry(directory, "greeting.txt");
    void* text = lib_load_entry(library, entry, NULL);
    int printed = text && fwrite(text, 1, entry->size, stdout) == entry->size;
    if (!printed) printf("%s\n", lib_error_text(lib_last_error()));
    lib_free_member(text);
    lib_free_directory(directory);
    lib_close(library);
    return printed ? 0 : 1;
}
