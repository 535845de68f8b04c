/* Finding a member by name in a directory list.
 *
 * Names compare byte for byte, case counts, and the first entry in
 * directory order wins. The exact lookup serves extraction and deletion,
 * the prefix lookup the reader's lib_load_member and rename. The reader's
 * lib_find_entry is the exact lookup. */
#ifndef BINDLE_FORMAT_LIBRARY_LOOKUP_H
#define BINDLE_FORMAT_LIBRARY_LOOKUP_H

#include "library_index.h"
#include "library_reader.h"

inline namespace bindle_internal {

/* The first entry whose name equals the name (every byte up to its NUL), or
 * NULL. */
const LibEntry* directory_find_exact(const LibEntry* directory, const char* name);

/* The first entry whose name begins with the name, or NULL; the empty name
 * finds the first entry. *index, unless NULL, is set to the entry's place in
 * the directory (0 for the head). */
const LibEntry* directory_find_prefix(const LibEntry* directory, const char* name, uint32_t* index);

/* The most slots of the index that a search can look at: the longest run
 * of filled slots, plus the free one that ends it. */
uint32_t index_longest_search(const LibIndex* index);

/* How many entries of the directory indexed bear a name that an entry
 * before them bears too: 0 when every entry is the first of its name. */
uint32_t index_repeated_names(const LibIndex* index);

/* How many entries the list holds. */
uint32_t directory_count(const LibEntry* directory);

}  // namespace bindle_internal

#endif
