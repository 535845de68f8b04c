/* lookup PATH...: for each PATH, the member that the manifest gives it and
 * the member's bytes, from the library the program carries: "PATH\tMEMBER\t"
 * and the bytes, then a line break; "PATH\t-" for a path the manifest does
 * not know. The status is 1 when a known member cannot be read. */
#include <stdio.h>
#include <stdlib.h>

#include <bindle/library_reader.h>

#include "calls.h"

int main(int argc, char** argv) {
    int faults = 0;
    int i;
    LibHandle library = lib_open_self();
    LibEntry* directory = lib_read_directory(library);
    if (!directory) return 1;
    for (i = 1; i < argc; ++i) {
        const char* member = bindle_member_name(argv[i]);
        const LibEntry* entry = lib_find_entry(directory, member);
        char* bytes = NULL;
        if (!member) {
            printf("%s\t-\n", argv[i]);
        } else if (!entry || !(bytes = (char*)malloc(entry->size + 1)) || !lib_load_entry(library, entry, bytes)) {
            fprintf(stderr, "%s: the member %s cannot be read\n", argv[i], member);
            ++faults;
        } else {
            printf("%s\t%s\t", argv[i], member);
            fwrite(bytes, 1, entry->size, stdout);
            printf("\n");
        }
        free(bytes);
    }
    lib_free_directory(directory);
    lib_close(library);
    return faults ? 1 : 0;
}
