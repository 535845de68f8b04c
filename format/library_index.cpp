#include "library_index.h"

#include "library_lookup.h"
#include "memory_services.h"
#include "reader_error.h"
#include "system_calls.h"
#include "text_helpers.h"

// An open-addressing table of the first entry of every name, at most half
// full, so that a search meets few other names before it ends. Names are
// placed by a keyed hash (SipHash-1-3) under a key drawn for each index, so
// that no set of names, however chosen, lands in few places: building costs
// O(n) and a search O(1) on every directory.
struct LibIndex {
    const LibEntry** slots;
    uint32_t mask;
    uint32_t repeated;  // entries whose name an earlier entry has
    uint64_t key[2];
};

inline namespace bindle_internal {
namespace {

uint64_t rotate(uint64_t value, int by) { return value << by | value >> (64 - by); }

struct SipState {
    uint64_t v0, v1, v2, v3;

    void round() {
        v0 += v1;
        v1 = rotate(v1, 13) ^ v0;
        v0 = rotate(v0, 32);
        v2 += v3;
        v3 = rotate(v3, 16) ^ v2;
        v0 += v3;
        v3 = rotate(v3, 21) ^ v0;
        v2 += v1;
        v1 = rotate(v1, 17) ^ v2;
        v2 = rotate(v2, 32);
    }

    void take(uint64_t word) {
        v3 ^= word;
        round();
        v0 ^= word;
    }
};

// The name's bytes up to its NUL (a stored name has at most 12), taken as
// little-endian words, the length in the top byte of the last.
uint32_t name_hash(const LibIndex* index, const char* name) {
    SipState state{index->key[0] ^ 0x736f6d6570736575u, index->key[1] ^ 0x646f72616e646f6du,
                   index->key[0] ^ 0x6c7967656e657261u, index->key[1] ^ 0x7465646279746573u};
    uint64_t word = 0;
    uint64_t length = 0;
    for (; name[length]; ++length) {
        word |= static_cast<uint64_t>(static_cast<unsigned char>(name[length])) << (8 * (length % 8));
        if (length % 8 == 7) {
            state.take(word);
            word = 0;
        }
    }
    state.take(word | length << 56);
    state.v2 ^= 0xFF;
    for (int i = 0; i < 3; ++i) state.round();
    uint64_t hash = state.v0 ^ state.v1 ^ state.v2 ^ state.v3;
    return static_cast<uint32_t>(hash ^ hash >> 32);
}

const LibEntry** slot_for(const LibIndex* index, const char* name) {
    uint32_t at = name_hash(index, name) & index->mask;
    while (index->slots[at] && text_compare(index->slots[at]->name, name) != 0) at = (at + 1) & index->mask;
    return &index->slots[at];
}

}  // namespace

uint32_t index_longest_search(const LibIndex* index) {
    uint32_t longest = 0;
    uint32_t size = index->mask + 1;
    // A run may wrap around the end; starting at a free slot sees it whole.
    uint32_t start = 0;
    while (start < size && index->slots[start]) ++start;
    uint32_t run = 0;
    for (uint32_t step = 1; step <= size; ++step) {
        if (index->slots[(start + step) & index->mask])
            ++run;
        else
            run = 0;
        if (run + 1 > longest) longest = run + 1;
    }
    return longest;
}

uint32_t index_repeated_names(const LibIndex* index) { return index->repeated; }

}  // namespace bindle_internal

extern "C" LibIndex* lib_index_directory(const LibEntry* directory) {
    uint32_t count = directory_count(directory);
    uint32_t size = 2;
    while (size < 2 * count) size <<= 1;
    LibIndex* index = static_cast<LibIndex*>(mem_alloc(sizeof(LibIndex)));
    const LibEntry** slots = static_cast<const LibEntry**>(mem_alloc(size * sizeof(LibEntry*)));
    if (!index || !slots) {
        mem_free(index);
        mem_free(slots);
        reader_fail(LIB_ERROR_MEMORY);
        return nullptr;
    }
    mem_fill(slots, 0, size * sizeof(LibEntry*));
    index->slots = slots;
    index->mask = size - 1;
    index->repeated = 0;
    index->key[0] = system_calls.random_seed();
    index->key[1] = system_calls.random_seed();
    for (const LibEntry* entry = directory; entry; entry = entry->next) {
        const LibEntry** slot = slot_for(index, entry->name);
        if (!*slot)
            *slot = entry;
        else
            ++index->repeated;
    }
    return index;
}

extern "C" const LibEntry* lib_index_find(const LibIndex* index, const char* name) {
    if (!index || !name) {
        reader_fail(LIB_ERROR_ARGUMENT);
        return nullptr;
    }
    const LibEntry* entry = *slot_for(index, name);
    if (!entry) reader_fail(LIB_ERROR_NO_MEMBER);
    return entry;
}

extern "C" void lib_free_index(LibIndex* index) {
    if (!index) return;
    mem_free(index->slots);
    mem_free(index);
}
