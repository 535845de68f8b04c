/* An index of a directory by exact name, for finding many members fast.
 *
 * Built once from a directory list, it finds the first entry of a name
 * (as lib_find_entry does, walking the list) in about constant time, however
 * many members the library holds. It points into the list, which must stay
 * alive and unchanged while the index is used. */
#ifndef BINDLE_FORMAT_LIBRARY_INDEX_H
#define BINDLE_FORMAT_LIBRARY_INDEX_H

#include "library_reader.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct LibIndex LibIndex;

/* A new index of the directory (NULL allowed: an index that finds nothing),
 * or NULL when memory runs out. Free it with lib_free_index. */
LibIndex* lib_index_directory(const LibEntry* directory);

/* The first entry in directory order whose name equals the name exactly, or
 * NULL; NULL for a NULL index or name. */
const LibEntry* lib_index_find(const LibIndex* index, const char* name);

/* Frees the index (not the directory); NULL is allowed. */
void lib_free_index(LibIndex* index);

#ifdef __cplusplus
}
#endif

#endif
