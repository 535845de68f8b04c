#include <stdio.h>
#include <bindle/library_reader.h>
int main(void) { /* greet: prints the text it carries behind its own executable */
    LibHandle library = lib_open_self(); /* 0 when it carries none: the calls below then fail */
    LibEntry* directory = lib_read_directory(library);
    const LibEntry* entry = lib_find_entry(directory, "greeting.txt");
    void* text = lib_load_entry(library, entry, NULL);
    int printed = text && fwrite(text, 1, entry->size, stdout) == entry->size;
    lib_free_member(text);
    lib_free_directory(directory);
    lib_close(library);
    return printed ? 0 : 1;
}
