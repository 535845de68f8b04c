// Extracting members into the current directory: the -x command.
#include "commands.h"
#include "console_services.h"
#include "library_access.h"
#include "library_index.h"
#include "library_layout.h"
#include "library_lookup.h"
#include "library_trailer.h"
#include "library_writer.h"
#include "memory_services.h"
#include "text_helpers.h"

namespace {

// A member is written only under a plain name in the current directory.
bool safe_file_name(const char* name) {
    if (name[0] == '\0' || text_compare(name, ".") == 0 || text_compare(name, "..") == 0) return false;
    return !text_find_char(name, '/') && !text_find_char(name, '\\');
}

// What stands under the name, and whether it may be replaced: nothing
// (NAME_FREE), or a link (itself, not what it leads to) or a regular file
// that could be written and is not the library, which would lose the members
// stored since the extracted copy was made, and not another user's planted
// for this one (may_take_place_of) (NAME_REPLACEABLE). *like then holds the
// facts of the file replaced, or is NULL for a link.
enum { NAME_REFUSED, NAME_FREE, NAME_REPLACEABLE };
int name_standing(const char* name, const OpenLibrary* library, FileFacts* existing, const FileFacts** like) {
    *like = nullptr;
    ServiceResult looked = file_name_facts_in(0, name, existing);
    if (looked < 0) return service_error(looked) == ENOENT ? NAME_FREE : NAME_REFUSED;
    if (existing->kind == FILE_KIND_LINK) return NAME_REPLACEABLE;
    if (existing->kind != FILE_KIND_REGULAR || file_facts_same(*existing, library->file)) return NAME_REFUSED;
    ServiceResult opened = file_open_regular(name, FILE_MODE_READ_WRITE, existing);
    if (opened < 0) return NAME_REFUSED;
    file_close(service_handle(opened));
    if (!may_take_place_of(name, existing, 0)) return NAME_REFUSED;
    *like = existing;
    return NAME_REPLACEABLE;
}

// Gives the written member its name. A free name is simply taken, with no
// look at it first: the link that takes it finds it taken otherwise. Only
// then is what stands there looked at, and replaced where name_standing
// allows it; a name that was freed meanwhile is taken only while free.
bool place_member(SafeOutput* output, const OpenLibrary* library) {
    int placed = output_commit_if_free(output);
    if (placed != OUTPUT_TAKEN) return placed == OUTPUT_PLACED;
    FileFacts existing;
    const FileFacts* like;
    switch (name_standing(output->target, library, &existing, &like)) {
        case NAME_REPLACEABLE:
            return output_commit(output, like);
        case NAME_FREE:
            if (output_commit_if_free(output) == OUTPUT_PLACED) return true;
            [[fallthrough]];
        default:
            output_abandon(output);
            return false;
    }
}

// Members read in blocks: the small members of a library lie one after the
// other, so one read brings many of them into memory.
enum { MEMBER_BLOCK_SIZE = 256 * 1024, MEMBER_BLOCK_MOST = OUTPUT_GATHER_MOST };

struct MemberBlock {
    uint8_t* bytes;     // MEMBER_BLOCK_SIZE of them; NULL: each member read alone
    uint32_t position;  // where in the library the bytes read begin
    uint32_t length;    // how many were read
};

// Reads into the block the bytes from the member at position on, up to the
// end of the last of the small members after it that lie behind it within
// the block's size: what the following members will ask for, and no more,
// however the members lie. false when the member's own bytes could not all
// be read.
bool read_block(MemberBlock* block, const OpenLibrary* library, const LibEntry* entry, uint32_t position) {
    uint32_t end = position + entry->size;
    for (const LibEntry* next = entry->next; next; next = next->next) {
        uint32_t at;
        if (next->size > MEMBER_BLOCK_MOST ||
            trailer_member_position(next, library->trailer.length, &at) != LIB_ERROR_NONE || at < position ||
            at - position > MEMBER_BLOCK_SIZE - next->size)
            break;
        if (at + next->size > end) end = at + next->size;
    }
    ServiceResult got = file_read_at(library->handle, block->bytes, end - position, position);
    block->position = position;
    block->length = got < 0 ? 0 : static_cast<uint32_t>(got);
    return block->length >= entry->size;
}

// Writes the member's bytes into the output: from the block, read again
// where it does not hold them, or, for a large member or without a block,
// straight from the library.
bool copy_member(SafeOutput* output, const OpenLibrary* library, const LibEntry* entry, uint32_t position,
                 MemberBlock* block) {
    if (!block || !block->bytes || entry->size > MEMBER_BLOCK_MOST)
        return output_copy_at(output, library->handle, position, entry->size);
    bool held = position >= block->position && entry->size <= block->length &&
                position - block->position <= block->length - entry->size;
    if (!held && !read_block(block, library, entry, position)) return false;
    return output_write(output, block->bytes + (position - block->position), entry->size);
}

int extract_entry(const OpenLibrary* library, const LibEntry* entry, MemberBlock* block) {
    if (!safe_file_name(entry->name)) return EXTRACT_FAILED;
    uint32_t position;
    if (trailer_member_position(entry, library->trailer.length, &position) != LIB_ERROR_NONE) return EXTRACT_FAILED;
    SafeOutput output;
    if (!output_begin(&output, 0, entry->name, OUTPUT_MEMBER)) return EXTRACT_FAILED;
    if (!copy_member(&output, library, entry, position, block)) {
        output_abandon(&output);
        return EXTRACT_FAILED;
    }
    return place_member(&output, library) ? EXTRACT_DONE : EXTRACT_FAILED;
}

// Every member, each name looked up from the head of the directory as a
// single extraction would, so of two members of one name the first is
// written (once) and the second never. A directory whose members claim more
// bytes than the library holds is damaged and writes nothing: its records
// could make a small library fill the disk.
bool extract_all(const OpenLibrary& library) {
    if (!layout_sizes_fit(&library.trailer, library.directory)) {
        print_text("Library corrupted!!\n\r");
        return false;
    }
    LibIndex* index = lib_index_directory(library.directory);
    bool repeats = !index || index_repeated_names(index) > 0;  // else every entry is the first of its name
    MemberBlock block{static_cast<uint8_t*>(mem_alloc(MEMBER_BLOCK_SIZE)), 0, 0};
    bool all_written = true;
    for (const LibEntry* entry = library.directory; entry; entry = entry->next) {
        const LibEntry* first = !repeats ? entry
                                : index  ? lib_index_find(index, entry->name)
                                         : directory_find_exact(library.directory, entry->name);
        if (first != entry) continue;  // its name was written with the first of that name
        if (extract_entry(&library, entry, &block) != EXTRACT_DONE) {
            say_file(entry->name, " can NOT be extracted.\n\r");
            all_written = false;
        }
    }
    mem_free(block.bytes);
    lib_free_index(index);
    if (all_written) print_text("All files extracted.\n\r");
    return all_written;
}

}  // namespace

int library_extract_entry(const OpenLibrary* library, const LibEntry* entry) {
    return extract_entry(library, entry, nullptr);
}

int library_extract_file(const OpenLibrary* library, const char* member_name) {
    const LibEntry* entry = directory_find_exact(library->directory, member_name);
    return entry ? library_extract_entry(library, entry) : EXTRACT_NOT_FOUND;
}

bool extract_step(const OpenLibrary& library, const CommandTexts& texts) {
    if (texts.value[0] == '*') return extract_all(library);
    switch (library_extract_file(&library, texts.value)) {
        case EXTRACT_DONE:
            say_file(texts.value, " correctly extracted.\n\r");
            return true;
        case EXTRACT_NOT_FOUND:
            say_file(texts.value, " is NOT in library.\n\r");
            return false;
        default:
            say_file(texts.value, " can NOT be extracted.\n\r");
            return false;
    }
}
