/* clash: greet in a program whose own names are ones the reader uses
 * inside. They stay the program's: the reader's are its own, and the member
 * still reads correctly. */
#include <stdlib.h>
#include <string.h>

int system_calls = 7;
int file_open(const char* name, int mode) { return name ? mode : -1; }
int file_read(int handle) { return handle * 2; }
size_t text_length(const char* text) { return strlen(text) + 1000; }
void print_text(const char* text) { (void)text; }
void* mem_copy(void* to, const void* from, size_t n) { return memmove(to, from, n); }
void* mem_alloc(size_t n) { return calloc(1, n); }
void mem_free(void* block) { free(block); }

#define main greet_main
#include "greet.c"
#undef main

int main(void) {
    int greeted = greet_main() == 0;
    /* The program's own names answer as the program wrote them. */
    int own = system_calls == 7 && file_open("x", 3) == 3 && file_read(4) == 8 && text_length("ab") == 1002;
    return greeted && own ? 0 : 1;
}
