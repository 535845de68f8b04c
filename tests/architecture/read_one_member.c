/* Reads one member through the reader and prints its size: the least a
 * program that carries data does, measured for what the reader adds. */
#include <stdio.h>

#include <bindle/library_reader.h>

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    LibHandle library = lib_open_read_only(argv[1]);
    LibEntry* directory = lib_read_directory(library);
    void* member = lib_load_member(library, directory, argv[2], NULL);
    if (member) printf("%p\n", member);
    lib_free_member(member);
    lib_free_directory(directory);
    lib_close(library);
    return member ? 0 : 1;
}
