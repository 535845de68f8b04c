/* A program whose own names are names the reader or the tool use inside,
 * among them an array like the tool's list of signals, linked with the
 * reader. It links, and each name answers as the program wrote it. */
#include <stddef.h>
#include <string.h>

#include "library_reader.h"

const int stop_signals[] = {1, 2, 3};
int system_calls = 7;
const int default_system_calls = 8;
int file_close(int handle) { return handle + 1; }
int file_read_at(int handle) { return handle * 3; }
void split_path(char* path) { path[0] = 'x'; }
char* text_append(char* to, const char* from) { return strcat(to, from); }
int layout_plan_add(int count) { return count + 2; }
void signal_cleanup_run(void) {}
int directory_block(int count) { return count * 4; }
int reader_fail(int error) { return -error; }

int main(void) {
    char path[8] = "a";
    char text[8] = "b";
    split_path(path);
    text_append(text, "c");
    signal_cleanup_run();
    int own = stop_signals[2] == 3 && system_calls == 7 && default_system_calls == 8 && file_close(1) == 2 &&
              file_read_at(2) == 6 && path[0] == 'x' && strcmp(text, "bc") == 0 && layout_plan_add(1) == 3 &&
              directory_block(2) == 8 && reader_fail(3) == -3;
    /* The reader's own calls still answer as the reader's. */
    int reader = lib_open_read_only(NULL) == 0 && lib_last_error() == LIB_ERROR_ARGUMENT &&
                 strcmp(lib_error_text(LIB_ERROR_NOT_LIBRARY), "not a library") == 0;
    return own && reader ? 0 : 1;
}
