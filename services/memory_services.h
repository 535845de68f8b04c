/* Memory blocks of the programs.
 *
 * Whoever takes a block with mem_alloc gives it back with mem_free. Blocks
 * are aligned to at least 4 bytes; their contents are not cleared. */
#ifndef BINDLE_SERVICES_MEMORY_SERVICES_H
#define BINDLE_SERVICES_MEMORY_SERVICES_H

#include <stdint.h>

inline namespace bindle_internal {

/* The size of a page of memory. */
enum { MEMORY_PAGE_SIZE = 4096 };

/* A new block of at least size bytes (rounded up to a multiple of 4), or
 * NULL when memory is exhausted, for a size of 0 and for 2 GiB or more. */
void* mem_alloc(uint32_t size);

/* The same, for large transfers: the block begins a page of memory (4096
 * bytes), where the system copies into it fastest. Given back with mem_free. */
void* mem_alloc_page_aligned(uint32_t size);

/* Gives a block back; NULL does nothing. */
void mem_free(void* block);

}  // namespace bindle_internal

#endif
