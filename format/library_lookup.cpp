/*
 * Walks a directory list node by node from its head, changing and allocating nothing; a NULL list
 * counts as an empty directory.
 */
#include "library_lookup.h"

#include "text_helpers.h"

inline namespace bindle_internal {

const LibEntry* directory_find_exact(const LibEntry* directory, const char* name) {
    while (directory && text_compare(directory->name, name) != 0) directory = directory->next;
    return directory;
}

const LibEntry* directory_find_prefix(const LibEntry* directory, const char* name, uint32_t* index) {
    size_t length = text_length(name);
    uint32_t place = 0;
    // Only the sought name's length is compared, so "READ" stops at "README.TXT".
    while (directory && text_compare_n(name, directory->name, length) != 0) {
        directory = directory->next;
        ++place;
    }
    // After a miss this is the number of entries, 3 for a list of 3, so test the result before
    // using it.
    if (index) *index = place;
    return directory;
}

uint32_t directory_count(const LibEntry* directory) {
    uint32_t count = 0;
    for (; directory; directory = directory->next) ++count;
    return count;
}

}  // namespace bindle_internal
