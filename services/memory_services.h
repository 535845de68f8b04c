/* Memory blocks of the programs.
 *
 * Whoever takes a block with mem_alloc gives it back with mem_free. Blocks
 * are aligned to at least 4 bytes; their contents are not cleared. */
#ifndef BINDLE_SERVICES_MEMORY_SERVICES_H
#define BINDLE_SERVICES_MEMORY_SERVICES_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A new block of at least size bytes (rounded up to a multiple of 4), or
 * NULL when memory is exhausted, for a size of 0 and for 2 GiB or more. */
void* mem_alloc(uint32_t size);

/* Gives a block back; NULL does nothing. */
void mem_free(void* block);

#ifdef __cplusplus
}
#endif

#endif
