/* tree_check TREE: reads lines from standard input, "+PATH" for a file of
 * TREE that the program carries and "-PATH" for a path it must not know.
 * Finds each carried file through bindle_member_name and the reader, checks
 * that the member holds exactly the bytes of TREE/PATH, and prints
 * "MEMBER\tPATH" for it. A fault is written to standard error; the status
 * is 1 when there was any. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <bindle/library_reader.h>

#include "tree_manifest.h"

/* The file's bytes in a new block (one byte more, so that an empty file has
 * one too), and its size; NULL when it cannot be read. */
static char* read_file(const char* path, long* size) {
    FILE* file = fopen(path, "rb");
    char* bytes = NULL;
    if (file && fseek(file, 0, SEEK_END) == 0 && (*size = ftell(file)) >= 0 && fseek(file, 0, SEEK_SET) == 0) {
        bytes = (char*)malloc((size_t)*size + 1);
        if (bytes && fread(bytes, 1, (size_t)*size, file) != (size_t)*size) {
            free(bytes);
            bytes = NULL;
        }
    }
    if (file) fclose(file);
    return bytes;
}

/* Checks one carried file; 1 when it is right. */
static int check_file(LibHandle library, const LibEntry* directory, const char* tree, const char* path) {
    const char* member = bindle_member_name(path);
    const LibEntry* entry = lib_find_entry(directory, member);
    char* name = (char*)malloc(strlen(tree) + strlen(path) + 2);
    long size = 0;
    char* expected = NULL;
    char* got = NULL;
    int right = 0;
    if (name) {
        sprintf(name, "%s/%s", tree, path);
        expected = read_file(name, &size);
    }
    if (!member || !entry) {
        fprintf(stderr, "%s: %s\n", path, member ? "no member of its name" : "not in the manifest");
    } else if (!expected) {
        fprintf(stderr, "%s: the file cannot be read\n", path);
    } else if ((long)entry->size != size) {
        fprintf(stderr, "%s: the member holds %lu bytes, the file %ld\n", path, (unsigned long)entry->size, size);
    } else if (!(got = (char*)malloc((size_t)size + 1)) || !lib_load_entry(library, entry, got) ||
               memcmp(got, expected, (size_t)size) != 0) {
        fprintf(stderr, "%s: the member's bytes differ from the file's\n", path);
    } else {
        printf("%s\t%s\n", member, path);
        right = 1;
    }
    free(got);
    free(expected);
    free(name);
    return right;
}

int main(int argc, char** argv) {
    static char line[8192];
    int faults = 0;
    LibHandle library = lib_open_self();
    LibEntry* directory = lib_read_directory(library);
    if (argc != 2 || !directory) {
        fprintf(stderr, "usage: tree_check TREE < paths (and a program that carries a library)\n");
        return 1;
    }
    if (bindle_member_name(NULL) || bindle_member_name("")) {
        fprintf(stderr, "NULL or the empty path has a member\n");
        ++faults;
    }
    while (fgets(line, sizeof line, stdin)) {
        line[strcspn(line, "\n")] = '\0';
        if (line[0] == '+') {
            faults += !check_file(library, directory, argv[1], line + 1);
        } else if (line[0] == '-' && bindle_member_name(line + 1)) {
            fprintf(stderr, "%s: has the member %s\n", line + 1, bindle_member_name(line + 1));
            ++faults;
        }
    }
    lib_free_directory(directory);
    lib_close(library);
    return faults ? 1 : 0;
}
