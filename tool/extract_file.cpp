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
#include "worker_threads.h"

#include <atomic>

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
// allows it (unless only a free name may be taken: the member is then not
// written); a name that was freed meanwhile is taken only while free.
bool place_member(SafeOutput* output, const OpenLibrary* library, bool free_only) {
    int placed = output_commit_if_free(output);
    if (placed != OUTPUT_TAKEN) return placed == OUTPUT_PLACED;
    if (free_only) {
        output_abandon(output);
        return false;
    }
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

// Members of this size and more are copied only after a look at their name:
// a name that would be refused (a directory, the library itself) then costs
// no copy, and the look costs little beside the copy.
enum { MEMBER_LOOKED_AT_FIRST = 1 << 20 };

// Writes the member into a file of its own and gives that its name. Side by
// side with another thread, only into a file without a name and a free name
// (write_if_free); else as place_member allows.
bool write_member(const OpenLibrary* library, const LibEntry* entry, MemberBlock* block, bool side_by_side) {
    uint32_t position;
    if (!safe_file_name(entry->name) ||
        trailer_member_position(entry, library->trailer.length, &position) != LIB_ERROR_NONE)
        return false;
    if (entry->size >= MEMBER_LOOKED_AT_FIRST) {
        FileFacts existing;
        const FileFacts* like;
        if (name_standing(entry->name, library, &existing, &like) == NAME_REFUSED) return false;
    }
    SafeOutput output;
    bool begun = side_by_side ? output_begin_unnamed(&output, 0, entry->name, OUTPUT_MEMBER)
                              : output_begin(&output, 0, entry->name, OUTPUT_MEMBER);
    if (!begun) return false;
    if (!copy_member(&output, library, entry, position, block)) {
        output_abandon(&output);
        return false;
    }
    return place_member(&output, library, side_by_side);
}

int extract_entry(const OpenLibrary* library, const LibEntry* entry, MemberBlock* block) {
    return write_member(library, entry, block, false) ? EXTRACT_DONE : EXTRACT_FAILED;
}

// -x* of many members writes those whose names are free on two threads where
// the file system makes files side by side (file_creators_at_once): while
// one links a finished file under its name, the other makes and writes the
// next. Each thread takes MEMBERS_A_TAKE members at a time, lying one after
// the other in the library, so one block read serves them. Below
// SIDE_BY_SIDE_LEAST members starting a thread gains nothing.
enum { SIDE_BY_SIDE_LEAST = 1024, MEMBERS_A_TAKE = 128 };

// The members written side by side, each the first of its name, in
// directory order, and which of them a thread wrote.
struct SideBySide {
    int threads;  // how many write at once
    const OpenLibrary* library;
    const LibEntry** members;
    bool* written;
    uint32_t count;
    std::atomic<uint32_t> next;  // the first member no thread has taken
};

// Writes the member when its name is free: a file without a name, linked
// under it once whole, the one step that no signal can cut in two and that
// never needs a look at what else may stand there. false leaves everything
// as it was, for the one-at-a-time course to write the member or say why it
// cannot: the name taken, no files without a name here, or any failure. A
// member too large for the block is left too: it would be copied from the
// library's position, which the threads share.
bool write_if_free(const OpenLibrary* library, const LibEntry* entry, MemberBlock* block) {
    return entry->size <= MEMBER_BLOCK_MOST && block->bytes && write_member(library, entry, block, true);
}

// What each thread runs: members taken MEMBERS_A_TAKE at a time until none
// are left, each read through a block of the thread's own.
void write_free_names(void* argument) {
    SideBySide* shared = static_cast<SideBySide*>(argument);
    MemberBlock block{static_cast<uint8_t*>(mem_alloc(MEMBER_BLOCK_SIZE)), 0, 0};
    for (;;) {
        uint32_t first = shared->next.fetch_add(MEMBERS_A_TAKE, std::memory_order_relaxed);
        if (first >= shared->count) break;
        uint32_t end = shared->count - first < MEMBERS_A_TAKE ? shared->count : first + MEMBERS_A_TAKE;
        for (uint32_t i = first; i < end; ++i) shared->written[i] = write_if_free(shared->library, shared->members[i], &block);
    }
    mem_free(block.bytes);
}

// Whether the entry is the first of its name, the one -x* writes: each name
// looked up from the head of the directory as a single extraction would.
bool first_of_name(const OpenLibrary& library, const LibIndex* index, bool repeats, const LibEntry* entry) {
    if (!repeats) return true;
    return (index ? lib_index_find(index, entry->name) : directory_find_exact(library.directory, entry->name)) == entry;
}

// Lists the members to write side by side, when there are enough of them and
// the file system gains by it; false (nothing kept) to write them one at a
// time.
bool plan_side_by_side(SideBySide* plan, const OpenLibrary& library, const LibIndex* index, bool repeats) {
    plan->library = &library;
    plan->members = nullptr;
    plan->written = nullptr;
    plan->count = 0;
    plan->next.store(0, std::memory_order_relaxed);
    uint32_t entries = library.trailer.entry_count;
    if (entries < SIDE_BY_SIDE_LEAST) return false;
    plan->threads = file_creators_at_once(0);
    if (plan->threads < 2) return false;
    plan->members = static_cast<const LibEntry**>(mem_alloc(entries * sizeof *plan->members));
    plan->written = static_cast<bool*>(mem_alloc(entries * sizeof *plan->written));
    if (plan->members && plan->written) {
        for (const LibEntry* entry = library.directory; entry; entry = entry->next) {
            if (!first_of_name(library, index, repeats, entry)) continue;
            plan->members[plan->count] = entry;
            plan->written[plan->count++] = false;
        }
    }
    if (plan->count >= SIDE_BY_SIDE_LEAST) return true;
    mem_free(plan->members);
    mem_free(plan->written);
    return false;
}

// Every member, the first of each name (once), the second never. A directory
// whose members claim more bytes than the library holds is damaged and
// writes nothing: its records could make a small library fill the disk. The
// first member is written alone, so that whatever the services learn of the
// system on the first file made is learnt before any other thread runs;
// then, where members are written side by side, those left (a name taken, a
// failure) are written one at a time in directory order, as are all where
// they are not. Failures are told in directory order either way.
bool extract_all(const OpenLibrary& library) {
    if (!layout_sizes_fit(&library.trailer, library.directory)) {
        print_text("Library corrupted!!\n\r");
        return false;
    }
    LibIndex* index = lib_index_directory(library.directory);
    bool repeats = !index || index_repeated_names(index) > 0;  // else every entry is the first of its name
    SideBySide side_by_side;
    bool shared = plan_side_by_side(&side_by_side, library, index, repeats);
    MemberBlock block{static_cast<uint8_t*>(mem_alloc(MEMBER_BLOCK_SIZE)), 0, 0};
    bool all_written = true;
    uint32_t ordinal = 0;  // of the entry among those written
    for (const LibEntry* entry = library.directory; entry; entry = entry->next) {
        if (!first_of_name(library, index, repeats, entry)) continue;  // written with the first of that name
        if (shared && ordinal == 1) {
            side_by_side.next.store(1, std::memory_order_relaxed);
            threads_run(side_by_side.threads, write_free_names, &side_by_side);
        }
        bool written = shared && side_by_side.written[ordinal];
        if (!written && extract_entry(&library, entry, &block) != EXTRACT_DONE) {
            say_file(entry->name, " can NOT be extracted.\n\r");
            all_written = false;
        }
        ++ordinal;
    }
    if (shared) {
        mem_free(side_by_side.members);
        mem_free(side_by_side.written);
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
