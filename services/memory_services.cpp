/*
 * Checks and rounds block sizes, then passes each request on to the system_calls table, keeping no
 * record of blocks.
 */
#include "memory_services.h"

#include "system_calls.h"

inline namespace bindle_internal {

void* mem_alloc(uint32_t size) {
    // The limit keeps the rounding below from wrapping to a tiny block: 0x7FFFFFFF becomes
    // 0x80000000, while 0xFFFFFFFF would become 0.
    if (size == 0 || size >= 0x80000000u) return nullptr;
    return system_calls.malloc((size + 3u) & ~3u);
}

void* mem_alloc_page_aligned(uint32_t size) {
    if (size == 0 || size >= 0x80000000u) return nullptr;
    return system_calls.malloc_aligned(MEMORY_PAGE_SIZE, (size + 3u) & ~3u);
}

void mem_free(void* block) {
    if (block) system_calls.free(block);
}

}  // namespace bindle_internal
