/* clash: greet in a program whose own names are the ones the reader uses
 * inside. They are the program's alone: the reader's stay its own, and the
 * member still reads correctly. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <bindle/library_reader.h>

int system_calls = 7;
int file_open(const char* name, int mode) { return name ? mode : -1; }
int file_read(int handle) { return handle * 2; }
size_t text_length(const char* text) { return strlen(text) + 1000; }
void print_text(const char* text) { fputs(text, stderr); }
void* mem_copy(void* to, const void* from, size_t n) { return memmove(to, from, n); }
void* mem_alloc(size_t n) { return calloc(1, n); }
void mem_free(void* block) { free(block); }

int main(void) {
    LibHandle library = lib_open_self();
    LibEntry* directory = lib_read_directory(library);
    const LibEntry* entry = lib_find_entry(directory, "greeting.txt");
    void* text = lib_load_entry(library, entry, NULL);
    int printed = text && fwrite(text, 1, entry->size, stdout) == entry->size;
    lib_free_member(text);
    lib_free_directory(directory);
    lib_close(library);
    /* The program's own names answer as the program wrote them. */
    int own = system_calls == 7 && file_open("x", 3) == 3 && file_read(4) == 8 && text_length("ab") == 1002;
    return printed && own ? 0 : 1;
}
