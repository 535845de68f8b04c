/*
 * Hashes the names of a directory list into a table of pointers to its entries, so that a search
 * compares a few names instead of walking the list. Building and searching both go through
 * slot_for, which gives the slot that holds a name or else the empty slot where it belongs.
 */
#include "library_index.h"

#include "library_lookup.h"
#include "memory_services.h"
#include "text_helpers.h"

// An open-addressing table of the first entry of every name, at most half
// full, so that a search meets few other names before it ends.
struct LibIndex {
    const LibEntry** slots;
    uint32_t mask;
};

namespace {

uint32_t name_hash(const char* name) {
    // This is 32-bit FNV-1a; the cast keeps bytes above 127 from being sign-extended.
    uint32_t hash = 2166136261u;
    for (; *name; ++name) hash = (hash ^ static_cast<unsigned char>(*name)) * 16777619u;
    return hash;
}

const LibEntry** slot_for(const LibIndex* index, const char* name) {
    // Colliding names take the next free slot, wrapping at the end; the probe stops because at
    // least half the slots stay empty.
    uint32_t at = name_hash(name) & index->mask;
    while (index->slots[at] && text_compare(index->slots[at]->name, name) != 0) at = (at + 1) & index->mask;
    return &index->slots[at];
}

}  // namespace

extern "C" LibIndex* lib_index_directory(const LibEntry* directory) {
    uint32_t count = lib_count_entries(directory);
    // The mask needs a power of two: 5 entries give 16 slots, and an empty directory gives 2.
    uint32_t size = 2;
    while (size < 2 * count) size <<= 1;
    LibIndex* index = static_cast<LibIndex*>(mem_alloc(sizeof(LibIndex)));
    const LibEntry** slots = static_cast<const LibEntry**>(mem_alloc(size * sizeof(LibEntry*)));
    if (!index || !slots) {
        mem_free(index);
        mem_free(slots);
        return nullptr;
    }
    mem_fill(slots, 0, size * sizeof(LibEntry*));
    index->slots = slots;
    index->mask = size - 1;
    for (const LibEntry* entry = directory; entry; entry = entry->next) {
        const LibEntry** slot = slot_for(index, entry->name);
        // A later duplicate finds its slot taken and is left out, so the first entry wins.
        if (!*slot) *slot = entry;
    }
    return index;
}

extern "C" const LibEntry* lib_index_find(const LibIndex* index, const char* name) {
    return index && name ? *slot_for(index, name) : nullptr;
}

extern "C" void lib_free_index(LibIndex* index) {
    if (!index) return;
    mem_free(index->slots);
    mem_free(index);
}
