/* An index of a directory by exact name, for finding many members fast.
 *
 * Built once from a directory list, it finds the first entry of a name
 * (as lib_find_entry does, walking the list) in about constant time, however
 * many members the library holds, whatever names they have: names are placed
 * by a hash under a key drawn anew for each index, which no one choosing names
 * can foresee. It points into the list, which must stay alive and unchanged
 * while the index is used. Once built it is only read, so any number of
 * threads may search it at once. */
#ifndef BINDLE_FORMAT_LIBRARY_INDEX_H
#define BINDLE_FORMAT_LIBRARY_INDEX_H

#include "library_reader.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct LibIndex LibIndex;

/* A new index of the directory (NULL allowed: an index that finds nothing),
 * or NULL when memory runs out. Free it with lib_free_index. */
BINDLE_API LibIndex* lib_index_directory(const LibEntry* directory);

/* The first entry in directory order whose name equals the name exactly, or
 * NULL; NULL for a NULL index or name. */
BINDLE_API const LibEntry* lib_index_find(const LibIndex* index, const char* name);

/* Frees the index (not the directory); NULL is allowed. */
BINDLE_API void lib_free_index(LibIndex* index);

#ifdef __cplusplus
}
#endif

#endif
