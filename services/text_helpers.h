// Byte and text routines, and the rules by which file names become member
// names, temporary names and sizes become decimal text.
//
// A text is a NUL-terminated sequence of 8-bit characters. Nothing folds
// case: two texts are equal only when their bytes are.
#ifndef BINDLE_SERVICES_TEXT_HELPERS_H
#define BINDLE_SERVICES_TEXT_HELPERS_H

#include <stddef.h>
#include <stdint.h>

#include "service_result.h"

inline namespace bindle_internal {

// Sizes of the split_path outputs, terminator included.
enum {
    PATH_DRIVE_SIZE = 3,
    PATH_DIRECTORY_SIZE = 66,
    PATH_NAME_SIZE = 9,
    PATH_EXTENSION_SIZE = 5,
    PATH_CONSIDERED = 80,  // characters of a path that split_path looks at
    NUMBER_TEXT_SIZE = 11,
};

// Copies n bytes front to back; the ranges must not overlap.
void* mem_copy(void* destination, const void* source, size_t n);

// Stores the byte value in n bytes.
void* mem_fill(void* destination, int value, size_t n);

// The number of characters before the NUL.
size_t text_length(const char* text);

// Copies the source with its NUL; returns the destination.
char* text_copy(char* destination, const char* source);

// Copies the source with its NUL; returns the address of the NUL written.
char* text_copy_end(char* destination, const char* source);

// Copies the source with its NUL over the destination's NUL.
char* text_append(char* destination, const char* source);

// The first byte equal to the character among the text's characters and its
// NUL (so the character 0 finds the NUL); NULL when there is none.
char* text_find_char(const char* text, int character);

// Reverses the characters in place; the NUL stays at the end.
char* text_reverse(char* text);

// 0 when the texts are equal, otherwise nonzero, its sign set by the first
// pair of bytes that differ.
int text_compare(const char* first, const char* second);

// 0 when the first n positions agree, comparing no further than the NUL of
// second. With n = text_length(first) this is 0 exactly when second begins
// with first.
int text_compare_n(const char* first, const char* second, size_t n);

// Splits a path into drive ("C:"), directory, base name (at most 8
// characters) and extension (at most 4, the full stop included). Every
// output is optional (NULL) and sized as PATH_*_SIZE says. Spaces in front of
// the path are skipped and only the first 80 characters after them are
// looked at; '/' and '\' both separate directories. Case is kept.
void split_path(const char* path, char* drive, char* directory, char* name, char* extension);

// The names of temporary files, tried one at a time until one is free: the
// last six characters of a template ending in "XXXXXX" become a name whose
// third character is a full stop and whose other five run through the
// letters A to Z, the last fastest (AA.AAA, AA.AAB, ...). temp_name_first
// writes the first into the template (0 when it does not end in "XXXXXX": it
// is then unchanged); temp_name_next steps to the next one and gives 0 after
// the last, ZZ.ZZZ, which stays in the template.
int temp_name_first(char* template_name);
int temp_name_next(char* template_name);

// Writes the value as decimal digits with a NUL into the buffer of
// NUMBER_TEXT_SIZE bytes; returns the buffer.
char* number_to_text(uint32_t value, char* buffer);

}  // namespace bindle_internal

#endif
